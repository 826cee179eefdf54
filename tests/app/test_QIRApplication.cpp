/*
 * DeliverGuarded is run with commands that return or throw, and the test checks the result it
 * passes back and the message boxes that TScopedQueuedDialogs records in place of showing them.
 */
#include "app/QIRApplication.h"
#include "app_test_support.h"
#include "foundation/L_Exceptions.h"
#include "foundation/controls/F_StandardDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

// An error a command leaves unhandled is shown once and the program goes on;
// a command that succeeds shows nothing and keeps its result.
TEST(QIRApplication, AnUnhandledErrorIsShownAndTheEventLoopGoesOn)
{
    struct TCase {
        const char* Name;
        std::function<bool()> Deliver;
        bool Result;
        QString Box; // empty: no box
    };
    // The two returning rows show that a plain result passes through both ways. For EListError and
    // std::runtime_error, the box shows the exception's own message. For std::bad_alloc and a
    // thrown int, it shows a fixed Swedish sentence.
    const TCase Cases[] = {
        {"handled", [] { return true; }, true, {}},
        {"not handled", [] { return false; }, false, {}},
        {"our error", []() -> bool { throw EListError(QStringLiteral("Listindex utanför gränserna (5)")); },
         false, QStringLiteral("Listindex utanför gränserna (5)")},
        {"library error", []() -> bool { throw std::runtime_error("stoi"); }, false, QStringLiteral("stoi")},
        {"out of memory", []() -> bool { throw std::bad_alloc(); }, false,
         QStringLiteral("Det finns inte tillräckligt med minne för kommandot.")},
        {"anything else", []() -> bool { throw 42; }, false, QStringLiteral("Ett okänt fel inträffade.")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each row gets a new recorder, so a box from one row never counts in the next.
        TScopedQueuedDialogs Dialogs;
        EXPECT_EQ(DeliverGuarded(C.Deliver), C.Result);
        if (C.Box.isEmpty()) {
            EXPECT_TRUE(Dialogs->Boxes.empty());
        } else {
            ASSERT_EQ(Dialogs->Boxes.size(), 1u);
            // Every error box is expected to carry the critical icon, whatever was thrown.
            EXPECT_EQ(Dialogs->Boxes[0].Icon, TBoxIcon::Critical);
            EXPECT_EQ(Dialogs->Boxes[0].Text, C.Box);
        }
    }
}
