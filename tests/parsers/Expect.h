// Checks that a call fails towards the host with a given number and text.
#pragma once

#include <veltoweb/VeltoWebCtrl.h>

#include <gtest/gtest.h>

#include <QString>

namespace veltoweb::test {

// Runs f; expects VeltoWebError with `number` whose text contains `part`.
template <typename F>
::testing::AssertionResult FailsWith(F &&f, int number, const QString &part)
{
    try {
        f();
    } catch (const VeltoWebError &e) {
        if (e.number() != number)
            return ::testing::AssertionFailure() << "error " << e.number() << ": " << e.text().toStdString();
        if (!e.text().contains(part))
            return ::testing::AssertionFailure() << "text \"" << e.text().toStdString() << "\" lacks \""
                                                 << part.toStdString() << "\"";
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no failure";
}

}  // namespace veltoweb::test
