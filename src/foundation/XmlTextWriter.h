// Writes XML that XmlTextReader reads back: elements, attributes and texts in the
// caller's order, optionally indented, each finished piece handed to a StreamWriter.
// There is no XML declaration and no document state: the caller closes what it opens.
#pragma once

#include "foundation/XmlTextReader.h"
#include "rtl/Classes.h"
#include "rtl/Encoding.h"
#include "rtl/System.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zemfa {

enum XmlFormatting : uint8_t { fmtNone, fmtIndented };

enum XmlWriteState : uint8_t {
    wsAttribute, // a start tag is open and has an attribute
    wsClosed,    // never entered
    wsContent,   // no start tag is open
    wsElement,   // a start tag is open without attributes
    wsStart,     // nothing written yet
};

// Writes texts in one encoding to a file or to a stream the caller keeps.
class StreamWriter : public TObject {
public:
    // A file opened at its end (Append and the file exists) or created anew. Texts are
    // written as UTF-8, the encoding the reader decodes.
    StreamWriter(const String& Path, bool Append);
    StreamWriter(TStream& Stream, TEncoding& Encoding);
    ~StreamWriter() override;
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // No byte-order mark is ever written.
    void Write(const String& Text);
    void WriteLine(const String& Text);
    void Close() {}
    void Flush() {}

private:
    std::unique_ptr<TStream> FOwnedStream;
    TStream* FStream;
    TEncoding* FEncoding;
};

class XmlTextWriter : public TObject {
public:
    // The stream writer stays the caller's and must outlive this writer.
    explicit XmlTextWriter(StreamWriter& Writer);
    ~XmlTextWriter() override = default;
    XmlTextWriter(const XmlTextWriter&) = delete;
    XmlTextWriter& operator=(const XmlTextWriter&) = delete;

    void WriteStartElement(const String& LocalName);
    void WriteStartElement(const String& LocalName, const String& Ns);
    void WriteStartElement(const String& Prefix, const String& LocalName, const String& Ns);
    // The value is escaped.
    void WriteAttributeString(const String& LocalName, const String& Value);
    void WriteAttributeString(const String& Prefix, const String& LocalName, const String& Ns,
                              const String& Value);
    // A whole element with escaped text, written at once.
    void WriteElementString(const String& LocalName, const String& Value);
    void WriteElementString(const String& LocalName, const String& Ns, const String& Value);
    // Raw text: closes an open start tag and appends Text as it is, unescaped. The
    // caller escapes (XMLEncode) whatever is not meant as markup.
    void WriteString(const String& Text);
    // Raw text appended as it is, without closing an open start tag.
    void Append(const String& Text);
    // " />" when the start tag is still open with attributes, else a full end tag.
    void WriteEndElement();
    void WriteFullEndElement();
    // Hands the pending text to the stream writer; ends and closes nothing.
    void Close() { FlushData(); }

    XmlFormatting GetFormatting() const { return FFormatting; }
    void SetFormatting(XmlFormatting Value) { FFormatting = Value; }
    int32_t GetIndentation() const { return FIndentation; }
    void SetIndentation(int32_t Value) { FIndentation = Value; }
    char16_t GetIndentChar() const { return FIndentChar; }
    void SetIndentChar(char16_t Value) { FIndentChar = Value; }
    char16_t GetQuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(char16_t Value) { FQuoteChar = Value; }
    XmlWriteState GetWriteState() const { return FWriteState; }

protected:
    void InternalWriteStartElement(const String& Prefix, const String& LocalName, const String& Ns);
    void InternalCloseStartTag();
    void InternalWriteAttributeString(const String& Prefix, const String& LocalName,
                                      const String& Ns, const String& Value);
    void InternalWriteElementString(const String& LocalName, const String& Ns, const String& Value);
    void InternalWriteEndElement();
    void FlushData();
    String IndentStr() const;
    void PushTagName(const String& Name) { FTagStack.push_back(Name); }
    String PopTagName();

private:
    String Quote() const;
    void Insert(const String& Piece, size_t& At);

    String FText; // pending output, UTF-8
    XmlFormatting FFormatting = fmtNone;
    int32_t FIndentation = 2;
    char16_t FIndentChar = u' ';
    char16_t FQuoteChar = u'"';
    XmlWriteState FWriteState = wsStart;
    int32_t FDepth = 0;
    std::vector<size_t> FPosStack; // insertion point of the open start tag in FText
    std::vector<String> FTagStack; // full names of the open elements, innermost last
    StreamWriter& FWriter;
};

// Escapes "&", "'", the quotation mark, "<" and ">" as hexadecimal references.
String XMLEncode(const String& Text);

} // namespace zemfa
