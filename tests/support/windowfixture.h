// A started session on a private settings file, with scripted prompts, for main-window tests.
#pragma once

#include "app/mainwindow.h"
#include "app/session.h"
#include "docs/documents.h"
#include "docs/tablist.h"
#include "editor/sci.h"
#include "scriptedprompts.h"
#include "testenv.h"

#include <QApplication>
#include <QTest>
#include <Qsci/qsciscintillabase.h>
#include <gtest/gtest.h>
#include <memory>

namespace kalvo::test {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

class WindowTest : public ::testing::Test {
protected:
    void writeSettings(const std::string& text) { ASSERT_TRUE(WriteBytes(settings, text)); }

    MainWindow& start() {
        session = std::make_unique<Session>(prompts, settings);
        session->setChipSettingsFile(chipSettings);
        EXPECT_TRUE(session->start({}));
        return *session->window();
    }
    // Started, shown and active, with the first editor focused.
    MainWindow& startActive() {
        MainWindow& w = start();
        QApplication::setActiveWindow(&w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor() && editor()->hasFocus(); }));
        return w;
    }
    MainWindow& window() { return *session->window(); }
    TabList& tabs() { return window().tabs(); }
    QsciScintillaBase* editor() { return tabs().CurrentEditor(); }
    Sci sci() { return Sci(editor()); }

    // A file with the given bytes in the scratch directory; its full path.
    std::string makeFile(const std::string& name, const std::string& bytes = ":00000001FF\n") {
        const std::string path = dir.file(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    ScratchDir dir;
    std::string settings = dir.file("OrvaneToPIC.ini");
    std::string chipSettings = dir.file("chip.ini");
    ScriptedPrompts prompts;
    std::unique_ptr<Session> session;
};

} // namespace kalvo::test
