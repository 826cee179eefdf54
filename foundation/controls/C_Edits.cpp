/*
 * Implements locale-aware number text, the empty, minimum and maximum rules for integer and
 * floating-point values, and the line edits built on them. TNumberText parses and formats using
 * the locale's decimal separator. TIntegerRules and TDoubleRules use it to judge validity, map
 * EmptyString to EmptyValue and screen typed text. TValidateEdit watches text changes, focus,
 * keys, paste, drop and the context menu; on leaving, it runs the virtual IsValid and either
 * restores the normal look or shows the error colour and message. The integer and double edits
 * keep a parsed FValue in step with the text through ParseText, SetText and UpdateText.
 */
#include "foundation/controls/C_Edits.h"

#include "foundation/controls/C_Validate.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <string>

// ---------------------------------------------------------------------------
// Number text

QString TNumberText::DecimalSeparator()
{
    // Read from the default QLocale on every call, so a change of default locale affects later
    // parsing and formatting.
    return QLocale().decimalPoint();
}

bool TNumberText::TryTextToInt(const QString& Text, int& Value, int* ErrorPos)
{
    // Accepts leading spaces, one optional sign, then at least one digit with nothing after, not
    // even spaces. On failure ErrorPos gets the 1-based position of the first bad character; on
    // success it gets 0.
    int i = 0;
    const int n = int(Text.size());
    while (i < n && Text[i].isSpace())
        ++i;
    const int start = i;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
        ++i;
    const int digitsStart = i;
    qint64 v = 0;
    bool overflow = false;
    while (i < n && Text[i] >= u'0' && Text[i] <= u'9') {
        if (!overflow) {
            v = v * 10 + (Text[i].unicode() - u'0');
            // Accumulation stops once the value passes 2^32, which is already beyond any int, so
            // long digit strings cannot overflow the qint64; the loop still walks past the
            // remaining digits.
            overflow = v > (qint64(1) << 32);
        }
        ++i;
    }
    // For example, '12a' stops at index 2, so ErrorPos becomes 3, the 1-based position of 'a'; an
    // empty text gives 1.
    if (i == digitsStart || i < n || overflow) {
        if (ErrorPos)
            *ErrorPos = (i < n ? i : n) + 1;
        return false;
    }
    // start points at the first non-space character, which exists because at least one digit was
    // read.
    if (Text[start] == u'-')
        v = -v;
    // Catches values that fit under 2^32 but not in an int, such as 3000000000; ErrorPos is set to
    // the text length.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        if (ErrorPos)
            *ErrorPos = n;
        return false;
    }
    Value = int(v);
    if (ErrorPos)
        *ErrorPos = 0;
    return true;
}

// Accepts a sign, then digits with an optional separator and fraction, or a separator followed by
// digits, then an optional exponent, with spaces allowed around it. The match is rebuilt in C
// notation because std::from_chars ignores the locale.
bool TNumberText::TryTextToFloat(const QString& Text, double& Value)
{
    // Escaped because a separator such as '.' is a regex metacharacter.
    const QString sep = QRegularExpression::escape(DecimalSeparator());
    const QRegularExpression re(QStringLiteral("^\\s*([+-]?)((\\d+)(%1(\\d*))?|%1(\\d+))([eE][+-]?\\d+)?\\s*$").arg(sep));
    const QRegularExpressionMatch m = re.match(Text);
    if (!m.hasMatch())
        return false;
    // Rebuild the number in C notation: sign, integer digits, '.', fraction, exponent.
    QString c = m.captured(1) == u"-" ? QStringLiteral("-") : QString();
    // With ',' as the separator, '-1,5e3' yields sign '-', integer '1', fraction '5' and exponent
    // 'e3', giving '-1.5e3'; ',25' takes the second branch and becomes '0.25'.
    if (m.capturedLength(3) > 0)
        c += m.captured(3) + u'.' + m.captured(5);
    else
        c += QStringLiteral("0.") + m.captured(6);
    c += m.captured(7);
    const std::string s = c.toStdString();
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // Fails unless from_chars used the whole string and gave a finite value; an exponent out of
    // range, such as '1e999', fails here.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

QString TNumberText::FloatToText(double Value, int Decimals)
{
    // Writes exactly Decimals fraction digits with the locale separator. It rounds half away from
    // zero on the 15-significant-digit decimal form of the value, not on its binary value.
    const QString sep = DecimalSeparator();
    if (!std::isfinite(Value))
        return QString::number(Value);
    // Magnitudes of 1e15 and above use scientific notation with 14 fraction digits, whatever
    // Decimals is.
    if (std::fabs(Value) >= 1e15) {
        QString s = QString::number(Value, 'E', 14);
        s.replace(u'.', sep);
        return s;
    }
    // Round to 15 significant digits first, then to the decimals, half away
    // from zero on the decimal digits.
    const QString e = QString::number(std::fabs(Value), 'e', 14); // d.ddddddddddddddde+XX
    // digits holds the 15 significant digits without the point; exponent is the power of ten of
    // the first digit.
    const int ePos = int(e.indexOf(u'e'));
    const QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exponent = e.mid(ePos + 1).toInt();
    QString s;
    int point;
    // Places the point. For 123.45 the exponent is 2, so point is 3 and s starts '12345'. For 0.05
    // the exponent is -2, so two zeros are prepended, giving '005…' with point 1.
    if (exponent + 1 > 0) {
        s = digits;
        point = exponent + 1;
        while (s.size() < point)
            s += u'0';
    } else {
        s = QString(1 - (exponent + 1), u'0') + digits;
        point = 1;
    }
    // keep counts the digits up to the last shown decimal. For 0.05 with one decimal, keep is 2
    // and s keeps '00'; the next digit is '5', which rounds it up to '01', shown as '0.1'.
    const int keep = point + Decimals;
    if (s.size() > keep) {
        const bool up = s[keep] >= u'5';
        s.truncate(keep);
        if (up) {
            int i = keep - 1;
            // The carry runs through nines. If every kept digit was 9, a leading 1 is added and
            // the point moves right, so 9.96 with one decimal becomes '100' with point 2, shown as
            // '10.0'.
            while (i >= 0 && s[i] == u'9') {
                s[i] = u'0';
                --i;
            }
            if (i >= 0) {
                s[i] = QChar(s[i].unicode() + 1);
            } else {
                s.prepend(u'1');
                ++point;
            }
        }
    } else {
        while (s.size() < keep)
            s += u'0';
    }
    QString intPart = s.left(point);
    // Strips the zeros added as padding, leaving a single leading zero at most.
    while (intPart.size() > 1 && intPart[0] == u'0')
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    const QString frac = s.mid(point);
    // A minus sign appears only if some digit survives rounding, so -0.04 with one decimal prints
    // '0.0', not '-0.0'.
    const bool nonZero = s.contains(QRegularExpression(QStringLiteral("[1-9]")));
    QString result = (Value < 0 && nonZero) ? QStringLiteral("-") : QString();
    result += intPart;
    // With zero decimals no separator is written.
    if (Decimals > 0)
        result += sep + frac;
    return result;
}

// ---------------------------------------------------------------------------
// Value rules

bool TIntegerRules::IsValid(const QString& Value) const
{
    // EmptyString and empty text are both valid, and a parsed value equal to EmptyValue is valid
    // even outside the range.
    if (Value == EmptyString || Value.isEmpty())
        return true;
    int v = 0;
    if (!TNumberText::TryTextToInt(Value, v))
        return false;
    if (v == EmptyValue)
        return true;
    return v >= MinValue && v <= MaxValue;
}

int TIntegerRules::StringToInteger(const QString& Value) const
{
    // Text that does not parse gives 0, not EmptyValue.
    if (Value == EmptyString)
        return EmptyValue;
    int v = 0;
    return TNumberText::TryTextToInt(Value, v) ? v : 0;
}

QString TIntegerRules::IntegerToString(int Value) const
{
    // A value outside the range is shown as EmptyString, just like EmptyValue.
    if (Value == EmptyValue || Value < MinValue || Value > MaxValue)
        return EmptyString;
    return QString::number(Value);
}

bool TIntegerRules::IsAcceptableText(const QString& Candidate) const
{
    // Used while text is typed: any prefix of a non-empty EmptyString passes, so it can be typed
    // letter by letter, and a lone '-' passes as the start of a negative number; the range is not
    // checked here.
    if (!EmptyString.isEmpty() && EmptyString.startsWith(Candidate))
        return true;
    if (Candidate == u"-")
        return true;
    int v = 0;
    return TNumberText::TryTextToInt(Candidate, v);
}

bool TDoubleRules::IsValid(const QString& Value) const
{
    if (Value == EmptyString || Value.isEmpty())
        return true;
    double v = 0;
    if (!TNumberText::TryTextToFloat(Value, v))
        return false;
    if (v == EmptyValue)
        return true;
    return !BelowMin(v) && !AboveMax(v);
}

double TDoubleRules::StringToDouble(const QString& Value) const
{
    if (Value != EmptyString && !Value.isEmpty()) {
        double v = 0;
        return TNumberText::TryTextToFloat(Value, v) ? v : 0.0;
    }
    return EmptyValue;
}

QString TDoubleRules::DoubleToString(double Value) const
{
    if (Value != EmptyValue && !BelowMin(Value) && !AboveMax(Value))
        return Format(Value);
    return EmptyString;
}

bool TDoubleRules::IsAcceptableText(const QString& Candidate) const
{
    if (!EmptyString.isEmpty() && EmptyString.startsWith(Candidate))
        return true;
    // A lone separator passes as the start of a number such as ',5'.
    if (Candidate == u"-" || Candidate == TNumberText::DecimalSeparator())
        return true;
    double v = 0;
    return TNumberText::TryTextToFloat(Candidate, v);
}

// ---------------------------------------------------------------------------
// TValidateEdit

TValidateEdit::TValidateEdit(QWidget* Parent) : QLineEdit(Parent)
{
    // Stores the palette and tooltip at construction; Loaded stores them again once the form has
    // set its properties.
    BackUpColors();
    // Every text change, including changes made from code, goes through Change.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

TValidateEdit::~TValidateEdit()
{
    // Stops UpdateColors from touching the palette during teardown, and cuts the textChanged link
    // so that late text changes do not call Change.
    FDestroying = true;
    disconnect(this, &QLineEdit::textChanged, this, nullptr);
}

bool TValidateEdit::IsValid()
{
    // Only clears the error state; overrides that call it start from a cleared code and message.
    FErrorCode = 0;
    FErrorstring.clear();
    return true;
}

bool TValidateEdit::IsValid(const QString&)
{
    return true;
}

void TValidateEdit::BackUpColors()
{
    FNormalColor = palette().color(QPalette::Active, QPalette::Base);
    FNormalFontColor = palette().color(QPalette::Active, QPalette::Text);
    FNormalHintText = toolTip();
}

void TValidateEdit::SetColors(const QColor& Background, const QColor& Text)
{
    QPalette p = palette();
    // Changes only the Active and Inactive groups, so a disabled edit keeps the platform's look.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Base, Background);
        p.setColor(g, QPalette::Text, Text);
    }
    setPalette(p);
}

void TValidateEdit::ShowError()
{
    setToolTip(FErrorstring);
    // Only the background takes the error colour; the text keeps its current colour.
    SetColors(Visualizer().ErrorColor(), palette().color(QPalette::Active, QPalette::Text));
}

void TValidateEdit::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    QLineEdit::setReadOnly(Value);
    // A read-only edit can still be clicked into, but Tab passes over it.
    setFocusPolicy(Value ? Qt::ClickFocus : Qt::StrongFocus);
    UpdateColors();
}

void TValidateEdit::Loaded()
{
    BackUpColors();
    // Reads read-only back from QLineEdit itself, so setReadOnly calls made directly on the base
    // class before loading are picked up.
    FReadOnly = QLineEdit::isReadOnly();
}

void TValidateEdit::Change()
{
    // FKey holds character 26 only while keyPressEvent handles undo, so the text change undo
    // causes raises no OnChange and keeps the differing state.
    if (FKey == QChar(26))
        return;
    if (OnChange)
        OnChange(this);
    // Any other edit clears the differing state, so a multi-edit shows a single value again.
    FDifferentValues = false;
    UpdateColors();
}

void TValidateEdit::UpdateColors()
{
    if (FDestroying)
        return;
    const TComponentVisualizer& v = Visualizer();
    // In read-only and multi-edit modes, differing values are shown by giving the text the
    // background colour, which hides it.
    if (FReadOnly) {
        SetColors(v.ReadOnlyColor(),
                  (FUseDifferentValues && FDifferentValues) ? v.ReadOnlyColor() : v.ReadOnlyFontColor());
    } else if (FUseDifferentValues) {
        SetColors(v.DifferenceColor(), FDifferentValues ? v.DifferenceColor() : v.DifferenceFontColor());
    } else {
        SetColors(FNormalColor, FNormalFontColor);
    }
}

void TValidateEdit::RestoreHint()
{
    setToolTip(FNormalHintText);
    UpdateColors();
}

void TValidateEdit::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    // Same reasons as in focusOutEvent: focus that never really left the edit does not count as
    // entering it again.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    DoEnter();
}

void TValidateEdit::focusOutEvent(QFocusEvent* e)
{
    QLineEdit::focusOutEvent(e);
    // Losing the focus to another window or to a pop-up menu does not leave
    // the edit: the focus comes back to it with its window.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    DoExit();
}

void TValidateEdit::DoEnter()
{
    // IsValid also reparses numeric text into FValue here. A shown error colour is cleared on
    // entry if the text is now valid, and OnEnter is raised either way.
    if (!FReadOnly && IsValid())
        SetColors(FNormalColor, FNormalFontColor);
    if (OnEnter)
        OnEnter(this);
}

void TValidateEdit::DoExit()
{
    // RestoreHint restores the saved tooltip and colours before ValidExit runs. On failure the
    // error tooltip and colour are set, and the validator keeps the focus unless IsInsideItemView
    // is true; OnExit is raised in both cases.
    if (IsValid()) {
        RestoreHint();
        ValidExit();
    } else {
        ShowError();
        if (!IsInsideItemView(this))
            Validator().KeepFocus(this);
    }
    if (OnExit)
        OnExit(this);
}

void TValidateEdit::keyPressEvent(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Undo)) {
        // The undo key toggles the differing state of a multi-edit without
        // marking the edit modified; the undo it causes raises no change.
        FKey = QChar(26);
        FDifferentValues = !FDifferentValues;
        QLineEdit::keyPressEvent(e);
        setModified(false);
        // Cleared after the base handler has run, so later text changes raise OnChange again.
        FKey = QChar();
        return;
    }
    if (e->matches(QKeySequence::Paste)) {
        // The paste key goes through Paste, so AcceptsText can reject the resulting text.
        Paste();
        e->accept();
        return;
    }
    QChar key;
    // Return and Enter reach KeyPress as character 13 whatever their event text; other keys pass
    // the first character of their text, and keys with no text pass a null QChar.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        key = QChar(13);
    else if (!e->text().isEmpty())
        key = e->text().at(0);
    KeyPress(e, key);
}

bool TValidateEdit::DoKeyPress(QChar& Key)
{
    // OnKeyPress may change Key or set it to null to swallow it; the return value tells the caller
    // whether a key remains.
    if (OnKeyPress)
        OnKeyPress(this, Key);
    return !Key.isNull();
}

// Builds the text as it would be after inserting at the cursor or replacing the selection; for
// example, typing '5' with '12' selected in '123' gives '53'.
QString TValidateEdit::CandidateText(const QString& Inserted) const
{
    QString t = text();
    if (hasSelectedText())
        t.replace(selectionStart(), selectedText().size(), Inserted);
    else
        t.insert(cursorPosition(), Inserted);
    return t;
}

bool TValidateEdit::AcceptsText(const QString&) const
{
    return true;
}

void TValidateEdit::NumericKeyPress(QKeyEvent* e, QChar Key, bool Replaced)
{
    FKey = Key;
    // Enter ends a multi-edit's differing state and marks the edit modified, so the shown value
    // counts as entered.
    if (Key == QChar(13)) {
        if (FDifferentValues) {
            FDifferentValues = false;
            setModified(true);
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Printable characters only; control keys such as Backspace go straight to QLineEdit. The
    // event is accepted before the check, so a rejected key is not passed on to the parent.
    if (!Key.isNull() && Key.unicode() >= 32) {
        e->accept();
        if (!AcceptsText(CandidateText(QString(Key))))
            return; // swallowed
        // Modified is set before OnKeyPress runs, even if the handler then swallows the key.
        if (!FReadOnly)
            setModified(true);
        const QChar original = Key;
        if (!DoKeyPress(Key))
            return;
        // A key changed by OnKeyPress, or replaced by the caller (as with the keypad separator),
        // is inserted as text, because the event still carries the original key.
        if (Replaced || Key != original) {
            if (!FReadOnly)
                insert(QString(Key));
        } else {
            QLineEdit::keyPressEvent(e);
        }
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TValidateEdit::Paste()
{
    if (FReadOnly)
        return;
    const QString clip = QGuiApplication::clipboard()->text();
    // The whole resulting text is checked, not just the clipboard contents.
    if (!AcceptsText(CandidateText(clip)))
        return;
    setModified(true);
    QLineEdit::paste();
}

void TValidateEdit::contextMenuEvent(QContextMenuEvent* e)
{
    // QPointer becomes null if the menu is deleted during exec, which makes the final delete a
    // no-op.
    QPointer<QMenu> menu = createStandardContextMenu();
    // Paste from the menu goes the same way as the paste key.
    for (QAction* a : menu->actions()) {
        // The standard menu's paste action is found by its Qt object name and rerouted from
        // QLineEdit's paste to Paste.
        if (a->objectName() == u"edit-paste") {
            disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { Paste(); });
        }
    }
    menu->exec(e->globalPos());
    delete menu;
}

void TValidateEdit::dropEvent(QDropEvent* e)
{
    // The dropped text is checked as if inserted at the drop point, clamped to the text length; a
    // rejected drop is ignored, and non-text drops go to QLineEdit unchecked.
    if (e->mimeData() && e->mimeData()->hasText()) {
        QString t = text();
        const int pos = cursorPositionAt(e->position().toPoint());
        t.insert(qBound(0, pos, int(t.size())), e->mimeData()->text());
        if (!AcceptsText(t)) {
            e->ignore();
            return;
        }
    }
    QLineEdit::dropEvent(e);
}

// ---------------------------------------------------------------------------
// String edit

TpelkCustomStringEdit::TpelkCustomStringEdit(QWidget* Parent) : TValidateEdit(Parent) {}

bool TpelkCustomStringEdit::IsValid()
{
    // Called only to clear the error code and message.
    TValidateEdit::IsValid();
    // Only an edit marked must-be-filled fails, and only when its text is empty.
    if (!FMustBeFilled || !text().isEmpty())
        return true;
    FErrorCode = 1;
    FErrorstring = SInvalidValue;
    return false;
}

bool TpelkCustomStringEdit::IsValid(const QString& Value)
{
    return !FMustBeFilled || !Value.isEmpty();
}

void TpelkCustomStringEdit::AddMultiEditValue(const QString& AValue)
{
    FUseDifferentValues = true;
    // Each value is compared with the current text, so the text must hold one object's value
    // before the others are added; once a value differs, the state stays differing.
    FDifferentValues = FDifferentValues || AValue != text();
}

void TpelkCustomStringEdit::KeyPress(QKeyEvent* e, QChar Key)
{
    // Unlike the numeric edits, no AcceptsText check runs here; only OnKeyPress can swallow or
    // replace the key.
    FKey = Key;
    const QChar original = Key;
    if (!DoKeyPress(Key)) {
        e->accept();
        return;
    }
    if (Key == QChar(13)) {
        if (FDifferentValues) {
            FDifferentValues = false;
            setModified(true);
        }
    } else if (Key.unicode() >= 32 && !FReadOnly) {
        setModified(true);
        if (Key != original) {
            e->accept();
            insert(QString(Key));
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Integer edit

void TPelkCustomIntegerEdit::ParseText()
{
    // FValue is updated only when the user modified the text, so a value set from code survives
    // unchanged text; read-only edits are never parsed.
    FErrorCode = 0;
    if (FReadOnly)
        return;
    const QString t = text();
    int v = FRules.EmptyValue;
    if (t != FRules.EmptyString && !t.isEmpty()) {
        int pos = 0;
        // The error code is the 1-based error position from TryTextToInt, for example 3 for '12a',
        // and at least 1.
        if (!TNumberText::TryTextToInt(t, v, &pos))
            FErrorCode = pos > 0 ? pos : 1;
    }
    if (FErrorCode == 0 && isModified())
        FValue = v;
}

void TPelkCustomIntegerEdit::SetValue(int AValue)
{
    // A value outside the range, other than EmptyValue, leaves FValue as it was; UpdateText then
    // only re-shows it.
    if (AValue == FRules.EmptyValue) {
        FValue = AValue;
        SetText(FRules.EmptyString);
    } else if (AValue >= FRules.MinValue && AValue <= FRules.MaxValue) {
        FValue = AValue;
        SetText(QString::number(AValue));
    }
    UpdateText();
}

void TPelkCustomIntegerEdit::SetText(const QString& AText)
{
    // Setting the text from code must keep the modified flag and the differing state, which
    // setText and the Change handler would otherwise reset.
    const bool modified = isModified();
    const bool different = FDifferentValues;
    if (AText != FRules.EmptyString) {
        int v = 0;
        // Text that does not parse becomes 0, and the text is rewritten in normal form, so ' +7'
        // is shown as '7'.
        FValue = TNumberText::TryTextToInt(AText, v) ? v : 0;
        setText(QString::number(FValue));
    } else {
        FValue = FRules.EmptyValue;
        setText(FRules.EmptyString);
    }
    setModified(modified);
    FDifferentValues = different;
}

void TPelkCustomIntegerEdit::UpdateText()
{
    // A pending parse error keeps the user's text on screen instead of overwriting it.
    if (FErrorCode != 0)
        return;
    // When EmptyString is empty, EmptyValue is shown as its number.
    if (FValue == FRules.EmptyValue && !FRules.EmptyString.isEmpty())
        SetText(FRules.EmptyString);
    else
        SetText(QString::number(FValue));
}

bool TPelkCustomIntegerEdit::IsValid()
{
    if (FReadOnly)
        return true;
    FErrorCode = 0;
    ParseText();
    if (FErrorCode != 0) {
        FErrorstring = SNotAValidInteger;
        return false;
    }
    // EmptyValue is valid whatever the range.
    if (FValue == FRules.EmptyValue)
        return true;
    if (FValue < FRules.MinValue) {
        FErrorstring = SMinimumInteger.arg(FRules.MinValue);
        FErrorCode = 1;
    } else if (FValue > FRules.MaxValue) {
        FErrorstring = SMaximumInteger.arg(FRules.MaxValue);
        FErrorCode = 1;
    }
    return FErrorCode == 0;
}

void TPelkCustomIntegerEdit::AddMultiEditValue(int AValue)
{
    FUseDifferentValues = true;
    // Each value is compared with Value(); once one differs, the state stays differing.
    FDifferentValues = FDifferentValues || AValue != Value();
}

void TPelkCustomIntegerEdit::KeyPress(QKeyEvent* e, QChar Key)
{
    // Integer keys are never replaced, so only OnKeyPress can change them.
    NumericKeyPress(e, Key, false);
}

// ---------------------------------------------------------------------------
// Floating-point edit

void TPelkCustomDoubleEdit::Loaded()
{
    TValidateEdit::Loaded();
    // Reformats the text from FValue once properties are loaded, then applies the colours for the
    // loaded read-only or multi-edit state.
    UpdateText();
    UpdateColors();
}

void TPelkCustomDoubleEdit::ParseText()
{
    FErrorCode = 0;
    if (FReadOnly)
        return;
    const QString t = text();
    double v = FRules.EmptyValue;
    // Only EmptyString itself maps to EmptyValue; any other text must parse, or FValue is left as
    // it was and an error is recorded.
    if (t != FRules.EmptyString && !TNumberText::TryTextToFloat(t, v)) {
        v = 0;
        FErrorCode = 1;
    }
    if (FErrorCode == 0 && isModified())
        FValue = v;
}

void TPelkCustomDoubleEdit::SetValue(double AValue)
{
    if (AValue == FRules.EmptyValue) {
        FValue = AValue;
        SetText(FRules.EmptyString);
    } else if (AValue >= FRules.MinValue && AValue <= FRules.MaxValue) {
        FValue = AValue;
        SetText(FRules.Format(AValue));
    }
    UpdateText();
}

void TPelkCustomDoubleEdit::SetText(const QString& AText)
{
    const bool modified = isModified();
    const bool different = FDifferentValues;
    if (AText != FRules.EmptyString) {
        double v = 0;
        if (!TNumberText::TryTextToFloat(AText, v))
            v = 0;
        // The parsed value is formatted first and the shown text is parsed again, so with two
        // shown decimals 1.2345 is held as 1.23.
        const QString shown = FRules.Format(v);
        // The held value is the shown, rounded one.
        if (!TNumberText::TryTextToFloat(shown, v))
            v = 0;
        FValue = v;
        setText(shown);
    } else {
        FValue = FRules.EmptyValue;
        setText(FRules.EmptyString);
    }
    setModified(modified);
    FDifferentValues = different;
}

void TPelkCustomDoubleEdit::UpdateText()
{
    if (FErrorCode != 0)
        return;
    // When EmptyString is empty, EmptyValue is shown through Format like any other value.
    if (FValue != FRules.EmptyValue || FRules.EmptyString.isEmpty())
        SetText(FRules.Format(FValue));
    else
        SetText(FRules.EmptyString);
}

bool TPelkCustomDoubleEdit::IsValid()
{
    if (FReadOnly)
        return true;
    FErrorCode = 0;
    ParseText();
    if (FErrorCode != 0) {
        FErrorstring = SNotAValidFloat;
        return false;
    }
    if (FValue == FRules.EmptyValue)
        return true;
    // The value is rounded as it would be shown before the range checks, so the limits are tested
    // against the shown value.
    double rounded = 0;
    if (TNumberText::TryTextToFloat(FRules.Format(FValue), rounded))
        FValue = rounded;
    if (FRules.BelowMin(FValue)) {
        // The limit in the message is formatted like the edit's own text.
        FErrorstring = SMinimumFloat.arg(FRules.Format(FRules.MinValue));
        FErrorCode = 1;
    } else if (FRules.AboveMax(FValue)) {
        FErrorstring = SMaximumFloat.arg(FRules.Format(FRules.MaxValue));
        FErrorCode = 1;
    }
    return FErrorCode == 0;
}

void TPelkCustomDoubleEdit::AddMultiEditValue(double AValue)
{
    FUseDifferentValues = true;
    // Differences up to TDoubleRules::Tolerance count as equal.
    FDifferentValues = FDifferentValues || std::fabs(AValue - Value()) > TDoubleRules::Tolerance;
}

void TPelkCustomDoubleEdit::KeyPress(QKeyEvent* e, QChar Key)
{
    // The numeric keypad's decimal key types the locale's decimal separator.
    const Qt::KeyboardModifiers mods = e->modifiers();
    // Only the keypad's '.' or ',' counts, and only without Shift, Ctrl or Alt.
    FDecimalPressed = (mods & Qt::KeypadModifier)
                      && (e->key() == Qt::Key_Period || e->key() == Qt::Key_Comma)
                      && !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    bool replaced = false;
    if (FDecimalPressed) {
        const QString sep = TNumberText::DecimalSeparator();
        if (!sep.isEmpty())
            Key = sep.at(0);
        // replaced makes NumericKeyPress insert the separator as text instead of passing on the
        // event, which still carries the keypad key.
        replaced = true;
        FDecimalPressed = false;
    }
    NumericKeyPress(e, Key, replaced);
}
