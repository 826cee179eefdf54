/*
 * Keeps the one installed teller and the one installed asker in function-local statics, and routes
 * TellUser and AskUser through them. Each setter swaps in the new one and hands back the old one,
 * so that a caller can put it back when it is done.
 */
#include "foundation/L_UserMessages.h"

#include <QtGlobal>

#include <utility>

namespace {

TUserMessageTeller& InstalledTeller()
{
    static TUserMessageTeller Teller;
    return Teller;
}

TUserQuestionAsker& InstalledAsker()
{
    static TUserQuestionAsker Asker;
    return Asker;
}

} // namespace

TUserMessageTeller SetUserMessageTeller(TUserMessageTeller ATeller)
{
    return std::exchange(InstalledTeller(), std::move(ATeller));
}

void TellUser(TBoxIcon AIcon, const QString& ACaption, const QString& AText)
{
    // A copy: the teller may install another while it tells.
    const TUserMessageTeller Teller = InstalledTeller();
    // An empty teller logs one line, for example "Saving: Disk full" for the caption "Saving" and
    // the text "Disk full", or the text alone when the caption is empty.
    if (Teller)
        Teller(TUserMessage{AIcon, ACaption, AText});
    else
        qWarning("%s", qUtf8Printable(ACaption.isEmpty() ? AText : ACaption + QStringLiteral(": ") + AText));
}

TUserQuestionAsker SetUserQuestionAsker(TUserQuestionAsker AAsker)
{
    return std::exchange(InstalledAsker(), std::move(AAsker));
}

bool AskUser(const QString& ACaption, const QString& AText)
{
    // A copy: the asker may install another while it asks.
    const TUserQuestionAsker Asker = InstalledAsker();
    return Asker && Asker(TUserMessage{TBoxIcon::Question, ACaption, AText});
}
