#include "batch/batch.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

namespace wpgtool {

namespace {

struct Report {
    bool finished = false;
    bool ok = false;
    std::string text;
    std::string failureResult; // a failed file's result line, if it has one
};

// Lines go out in input order whatever order the files finish in, so the
// output of a parallel run reads like that of a serial one.
class OrderedReporter {
public:
    OrderedReporter(const std::vector<std::string> &names, Console &console)
        : names_(names), console_(console), reports_(names.size()) {}

    void finish(size_t index, bool ok, std::string text, std::string failureResult = {}) {
        std::lock_guard lock(mutex_);
        reports_[index] = {true, ok, std::move(text), std::move(failureResult)};
        ++done_;
        if (reports_.size() > 1) console_.progress(done_, reports_.size());
        while (next_ < reports_.size() && reports_[next_].finished) {
            const Report &report = reports_[next_];
            if (report.ok) {
                ++outcome_.succeeded;
                if (!report.text.empty()) console_.result(report.text);
            } else {
                ++outcome_.failed;
                if (!report.failureResult.empty()) console_.result(report.failureResult);
                console_.error("wpgtool: " + names_[next_] + ": " + report.text);
            }
            ++next_;
        }
    }

    BatchOutcome outcome() const { return outcome_; }

private:
    const std::vector<std::string> &names_;
    Console &console_;
    std::mutex mutex_;
    std::vector<Report> reports_;
    size_t next_ = 0, done_ = 0;
    BatchOutcome outcome_;
};

} // namespace

BatchOutcome runBatch(const std::vector<std::string> &names, unsigned jobs, Console &console,
                      const std::function<std::string(size_t)> &task) {
    OrderedReporter reporter(names, console);
    std::atomic<size_t> nextIndex{0};
    auto worker = [&] {
        for (size_t i; (i = nextIndex.fetch_add(1)) < names.size();) {
            try {
                reporter.finish(i, true, task(i));
            } catch (const FailureWithResult &error) {
                reporter.finish(i, false, error.what(), error.result);
            } catch (const std::exception &error) {
                reporter.finish(i, false, error.what());
            }
        }
    };
    // One file has no count of files to show; it may show its rows.
    if (names.size() > 1) console.progress(0, names.size());
    const size_t threads = std::min<size_t>(jobs == 0 ? 1 : jobs, names.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto &thread : pool)
        thread.join();
    console.endProgress();
    return reporter.outcome();
}

} // namespace wpgtool
