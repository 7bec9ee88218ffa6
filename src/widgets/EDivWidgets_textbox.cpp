#include "EDivWidgets.h"
#include "runtime/RtError.h"
#include "runtime/Strings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

using namespace util;

namespace widgets {

namespace {

[[noreturn]] void unsupported()
{
    throw rt::Error(rt::ErrNoSuchMember);
}

// A text box as its callers have always measured it: lines joined by CR LF, positions
// counted 0-based in that text. The widgets keep one character per line break, so every
// position is translated on the way in and out.
class EditView
{
public:
    explicit EditView(QWidget &box)
        : m_line(qobject_cast<QLineEdit *>(&box))
    {
        if (auto *plain = qobject_cast<QPlainTextEdit *>(&box)) {
            m_document = plain->document();
            m_cursor = plain->textCursor();
            m_apply = [plain](const QTextCursor &c) {
                plain->setTextCursor(c);
            };
        } else if (auto *rich = qobject_cast<QTextEdit *>(&box)) {
            m_document = rich->document();
            m_cursor = rich->textCursor();
            m_apply = [rich](const QTextCursor &c) {
                rich->setTextCursor(c);
            };
        } else if (!m_line) {
            unsupported();
        }
        if (m_document) {
            for (QTextBlock b = m_document->begin(); b.isValid(); b = b.next()) {
                m_lengths.append(int(b.text().size()));
                m_blockStarts.append(b.position());
            }
        } else {
            m_lengths.append(int(m_line->text().size()));
            m_blockStarts.append(0);
        }
        int start = 0;
        for (const int length : std::as_const(m_lengths)) {
            m_starts.append(start);
            start += length + 2;
        }
        m_size = start - 2;
        if (m_document) {
            m_selectionStart = toEdit(m_cursor.selectionStart());
            m_selectionEnd = toEdit(m_cursor.selectionEnd());
            m_caret = toEdit(m_cursor.position());
        } else {
            m_caret = m_line->cursorPosition();
            m_selectionStart = m_line->hasSelectedText() ? m_line->selectionStart() : m_caret;
            m_selectionEnd = m_line->hasSelectedText() ? m_line->selectionEnd() : m_caret;
        }
    }

    int lineCount() const { return int(m_lengths.size()); }
    int selectionEnd() const { return m_selectionEnd; }

    // Start of a 0-based line; -1 for the caret's line; -1 when there is no such line.
    int lineIndex(int line) const
    {
        if (line == -1)
            return m_starts[lineOf(m_caret)];
        return line >= 0 && line < lineCount() ? m_starts[line] : -1;
    }
    // Length of the line that holds a position. For -1: the caret's line, or with a
    // selection the characters of its lines that are not selected.
    int lineLength(int index) const
    {
        if (index == -1) {
            if (m_selectionStart == m_selectionEnd)
                return m_lengths[lineOf(m_caret)];
            const int first = lineOf(m_selectionStart), last = lineOf(m_selectionEnd);
            return (m_selectionStart - m_starts[first])
                + qMax(0, m_starts[last] + m_lengths[last] - m_selectionEnd);
        }
        return index >= 0 && index <= m_size ? m_lengths[lineOf(index)] : 0;
    }
    // The 0-based line where the selection starts (the caret's when nothing is selected).
    int selectionLine() const { return lineOf(m_selectionStart); }

    // Selects from start to end (-1: the end of the text) and returns the selected text;
    // a start of -1 only drops the selection.
    QString select(int start, int end)
    {
        if (m_line) {
            if (start == -1) {
                m_line->deselect();
                return QString();
            }
            m_line->setSelection(start, (end == -1 ? m_size : end) - start);
            return m_line->selectedText();
        }
        if (start == -1) {
            m_cursor.clearSelection();
        } else {
            m_cursor.setPosition(toWidget(start));
            m_cursor.setPosition(toWidget(end == -1 ? m_size : end), QTextCursor::KeepAnchor);
        }
        m_apply(m_cursor);
        QString text = m_cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
        return text;
    }

private:
    int toEdit(int widgetPosition) const
    {
        int line = 0;
        while (line + 1 < lineCount() && m_blockStarts[line + 1] <= widgetPosition)
            ++line;
        return m_starts[line] + qMin(widgetPosition - m_blockStarts[line], m_lengths[line]);
    }
    int toWidget(int editPosition) const
    {
        const int line = lineOf(qBound(0, editPosition, m_size));
        return m_blockStarts[line] + qBound(0, editPosition - m_starts[line], m_lengths[line]);
    }
    int lineOf(int editPosition) const
    {
        int line = 0;
        while (line + 1 < lineCount() && m_starts[line + 1] <= editPosition)
            ++line;
        return line;
    }

    QLineEdit *m_line = nullptr;
    QTextDocument *m_document = nullptr;
    QTextCursor m_cursor;
    std::function<void(const QTextCursor &)> m_apply;
    QList<int> m_lengths; // characters of each line, without its break
    QList<int> m_blockStarts; // widget position of each line
    QList<int> m_starts; // edit position of each line
    int m_size = 0; // edit length of the whole text
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_caret = 0;
};

} // namespace

void EDivWidgets::InsertTexto(const QString &StrToInsert, QWidget &ctrl) const
{
    QGuiApplication::clipboard()->setText(StrToInsert);
    if (rt::trim(StrToInsert).isEmpty())
        return;
    if (ctrl.metaObject()->indexOfSlot("paste()") < 0)
        unsupported();
    ctrl.setFocus();
    // The control pastes at its caret, over its selection, as a Ctrl+V would.
    QMetaObject::invokeMethod(&ctrl, "paste", Qt::DirectConnection);
}

std::int32_t EDivWidgets::txtgetLineInfo(QWidget &txtObj, std::int32_t Info,
                                         std::int32_t lineNumber) const
{
    const EditView box(txtObj);
    const int caretPosition = box.selectionEnd() + 1;
    switch (Info) {
    case 0:
        return box.lineCount();
    case 1:
        return caretPosition;
    case 2:
        return box.selectionLine() + 1;
    case 3:
        return box.lineIndex(-1) + 1;
    case 4:
        return box.lineIndex(-1) + 1 + box.lineLength(-1);
    case 5:
        return box.lineLength(-1);
    case 6:
        return caretPosition - box.lineIndex(box.selectionLine());
    case 7:
        return box.lineIndex(lineNumber - 1) + 1;
    case 8: {
        const int start = box.lineIndex(lineNumber - 1);
        return start + 1 + box.lineLength(start);
    }
    case 9:
        return box.lineIndex(lineNumber) - box.lineIndex(lineNumber - 1) - 2;
    default:
        return 0;
    }
}

QString EDivWidgets::txtGetLineText(QWidget &txtObj, std::int32_t &lineNumber) const
{
    if (lineNumber == 0)
        lineNumber = txtgetLineInfo(txtObj, 2);
    const std::int32_t start = txtgetLineInfo(txtObj, 7, lineNumber);
    const std::int32_t next = txtgetLineInfo(txtObj, 7, lineNumber + 1);
    EditView box(txtObj);
    return box.select(start - 1, next - 1);
}

} // namespace widgets
