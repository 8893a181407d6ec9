// The base of every test that runs the filter on the fake kernel: a fresh
// kernel before each test, and after it the proof that every block was freed
// and every file closed.
#pragma once

#include "fake_kernel.hpp"

#include <gtest/gtest.h>

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override { kernel().reset(); }
    void TearDown() override {
        EXPECT_EQ(kernel().leakReport(), "") << "the filter left resources behind";
        kernel().reset();
    }
    static fake::Kernel &kernel() { return fake::Kernel::instance(); }
};

template <typename Param>
class KernelTestWithParam : public KernelTest, public ::testing::WithParamInterface<Param> {};
