#pragma once

// The tests of one area share an executable; each test class registers itself here under its own
// name, and the executable runs the one class its first argument names (ctest starts one process
// per class, so every class still runs alone). The three macros stand for Qt's QTEST_MAIN,
// QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN and set up the application object the same way.

#include "support/test_animation_pace.h"
#include "support/test_metatypes.h"
#include "support/test_registry.h"

#include <QTest>

#define VELMORA_TEST_RUNNER(TestObject, ...)                                                       \
    static int velmoraRunTest_##TestObject(int argc, char *argv[])                                 \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                         \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    static const ::velmora::test::TestRegistration velmoraTestRegistration_##TestObject(           \
        #TestObject, &velmoraRunTest_##TestObject);

#define VELMORA_TEST_MAIN(TestObject)                                                              \
    VELMORA_TEST_RUNNER(TestObject, QTEST_MAIN_SETUP()::velmora::test::paceTestAnimations();)
#define VELMORA_TEST_GUILESS_MAIN(TestObject)                                                      \
    VELMORA_TEST_RUNNER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define VELMORA_TEST_APPLESS_MAIN(TestObject) VELMORA_TEST_RUNNER(TestObject)
