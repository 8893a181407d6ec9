// How the memory API reports: a status and a reason in the caller's record,
// from the exceptions the host API throws.
#pragma once

#include "wpg_host.hpp"
#include "wpg_memory.h"

#include <string>

namespace wpgmemory {

// A failure of the memory API's own, with the status it returns.
class Failure : public wpghost::Error {
public:
    Failure(int32_t status, const std::string &reason, int32_t filterStatus = STATUS_OK)
        : Error(reason), status_(status), filterStatus_(filterStatus) {}
    int32_t status() const noexcept { return status_; }
    // The filter's own status when it was the cause.
    int32_t filterStatus() const noexcept { return filterStatus_; }

private:
    int32_t status_;
    int32_t filterStatus_;
};

// Fills `error` (when not null) and returns `status`.
int32_t report(WpgmError *error, int32_t status, const std::string &reason,
               int32_t filterStatus = STATUS_OK) noexcept;
// The success record: status WPGM_OK, an empty reason.
int32_t succeed(WpgmError *error) noexcept;

// Runs `body` (which returns nothing) and turns what it throws into a
// status and a reason; `classify` names the status of a filter failure.
template <typename Body, typename Classify>
int32_t guarded(WpgmError *error, Body &&body, Classify &&classify) noexcept {
    try {
        body();
        return succeed(error);
    } catch (const Failure &failure) {
        return report(error, failure.status(), failure.what(), failure.filterStatus());
    } catch (const wpghost::StatusError &failure) {
        return classify(error, failure);
    } catch (const std::bad_alloc &) {
        return report(error, WPGM_NO_MEMORY, "out of memory");
    } catch (const std::exception &failure) {
        return report(error, WPGM_BAD_ARGUMENT, failure.what());
    } catch (...) {
        return report(error, WPGM_BAD_ARGUMENT, "unknown failure");
    }
}

} // namespace wpgmemory
