// The chip addresses of a document's bytes: keeps the index of its extended address records in
// step with every edit of the editor and with every document put into it whole, and answers
// "which address is here" and "where is this address".
#pragma once

#include "hex/hexline.h"
#include "pic/hexaddress.h"

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>

class QsciScintillaBase;

namespace kalvo {

class DocumentAddresses : public QObject {
    Q_OBJECT

public:
    // Follows the editor from now on (idempotent); the editor owns the result. Attach before
    // text arrives: what is already there is read once here.
    static DocumentAddresses* attach(QsciScintillaBase* editor);
    // Null for an editor that was never attached.
    static DocumentAddresses* of(const QsciScintillaBase* editor);

    const ExtendedAddressIndex& index() const {
        follow();
        return m_index;
    }
    // The extended address in force on a line.
    ExtendedAddress addressAtLine(int line) const { return index().addressAt(line); }

    // Absolute byte address of the data byte at a document position (the character after the
    // caret), nothing outside the readable data bytes of a data record.
    std::optional<std::uint32_t> byteAddressAt(long position) const;
    // Position of the first character of the first data byte held at `address`, nothing when no
    // data record holds it. Reads the lines that may hold it.
    std::optional<long> positionOfByteAddress(std::uint32_t address) const;

    // The status text for the byte at `position` (PicPlaceText), empty off the data bytes.
    std::string placeTextAt(long position, HexDataFormat format) const;

    // The file shows an enhanced mid-range part: a data record holds the byte of its first
    // configuration word. Cached until an edit could change the answer.
    bool enhancedPart() const;

    // Changes with every change of the text, and when another document is put in.
    unsigned textGeneration() const {
        follow();
        return m_textGeneration;
    }

    // Reads the whole text again when the editor holds another document than the one indexed.
    // A document handed to the control whole (SCI_SETDOCPOINTER) announces no change; whoever
    // puts one in calls this, and every query checks it too. Emits replaced() when it re-read.
    void follow() const;

signals:
    // The editor holds another document: everything kept about the old text is void.
    void replaced() const;

private:
    explicit DocumentAddresses(QsciScintillaBase* editor);
    void onModified(int position, int type, int linesAdded);
    // Re-reads lines first..last (inclusive) into the index.
    void rescan(int first, int last) const;
    std::string lineText(int line) const;
    int lineCount() const;

    QsciScintillaBase* m_editor;
    // What follows the text is a cache of it, brought up to date from const queries too.
    mutable long m_document = 0;
    mutable ExtendedAddressIndex m_index;
    mutable unsigned m_textGeneration = 0;
    mutable bool m_enhancedKnown = false;
    mutable bool m_enhanced = false;
};

} // namespace kalvo
