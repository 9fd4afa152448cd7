// A small forward-only XML reader for the XML that XmlTextWriter produces: elements with
// attributes, elements holding text, comments, declarations and document types. It is no
// general XML parser: it keeps no depth, knows no namespaces or entity declarations, and
// the text of an element runs to that element's closing tag, markup included. Names and
// values stay the raw bytes of the data until an accessor decodes them as UTF-8.
#pragma once

#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"

#include <cstdint>
#include <vector>

namespace zemfa {

enum XmlNodeType : uint8_t {
    ntNone,
    ntStartElement,
    ntEndElement,
    ntClosedElement, // a start tag ending with "/>"
    ntAttribute,     // never produced by the reader
    ntComment,
    ntDeclaration,
    ntDocumentType,
    ntText,
};

enum class XmlReadState : uint8_t { Initial, Interactive, Error, EndOfFile, Closed };

struct TXmlAttribute {
    TBytes Prefix;
    TBytes Name;
    TBytes Value;
};
using TAttributeArray = std::vector<TXmlAttribute>;
using TBytesArray = std::vector<TBytes>;

// Every error of the XML reader and writer.
class XmlException : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "XmlException"; }
};

class XmlTextReader : public TObject {
public:
    // Over a stream the caller keeps; read from its start in blocks of 8192 bytes.
    XmlTextReader(TStream& Stream, bool DecodeHTMLEntities);
    // Over the UTF-8 bytes of a text.
    XmlTextReader(const String& Text, bool DecodeHTMLEntities);
    // Over a byte array, held as it is.
    XmlTextReader(TBytes Bytes, bool DecodeHTMLEntities);
    ~XmlTextReader() override = default;
    XmlTextReader(const XmlTextReader&) = delete;
    XmlTextReader& operator=(const XmlTextReader&) = delete;

    // Moves to the next node; false when there is none. After a malformed comment,
    // declaration or document type every call raises the same error again.
    bool Read();

    // Shows the attribute through GetPrefix, GetName and GetValue; the node type stays.
    void MoveToAttribute(int32_t Index);
    bool MoveToAttribute(const String& Name);
    virtual String Items(int32_t Index);
    String Items(const String& Name);
    // First attribute named Name, or prefix:name, ASCII letters without case; -1 if none.
    int32_t GetAttributeIndex(const String& Name) const;
    String GetAttributeName(int32_t Index) const;
    String GetAttributePrefix(int32_t Index) const;
    String GetAttributeValue(int32_t Index) const;

    String GetName() const;
    String GetPrefix() const;
    // Trailing blanks and control characters cut; leading ones stay.
    String GetValue() const;
    String GetFullName() const;
    int32_t GetDepth() const { return 0; }
    XmlNodeType GetNodeType() const { return FNodeType; }
    XmlReadState GetReadState() const { return FState; }
    bool GetEof();
    bool GetHasAttributes() const { return FAttributeCount > 0; }
    int32_t GetAttributeCount() const { return FAttributeCount; }

protected:
    void InitInstance();
    bool IsToken(const String& Token);
    bool MoveTo(const String& Token);
    uint8_t GetNextSymbol();
    bool ReadTo(const String& Token, TBytes& Bytes, int32_t Extra);
    void ParseXMLNodeAttributes(const TBytes& Bytes);

private:
    // Loads blocks until the byte at absolute position Pos is held; false past the data.
    bool Available(int64_t Pos);
    uint8_t At(int64_t Pos) const { return FData[size_t(Pos - FDataOffset)]; }
    // Gives up the whole blocks before Pos; a stream's data is never held whole.
    void Release(int64_t Pos);
    const TXmlAttribute& Attribute(int32_t Index) const;
    bool LooksAtText();
    void ReadStartElement(const TBytes& Bytes);
    void ReadText();
    [[noreturn]] void Fail(const char* Message);

    TStream* FStream = nullptr;
    TBytes FData;            // held bytes of the data, from FDataOffset on
    int64_t FDataOffset = 0; // absolute position of FData[0]
    int64_t FFullSize = 0;
    int32_t FBlockSize = 0;
    int64_t FCurPosition = 0;    // symbol cursor, absolute
    int64_t FActualPosition = 0; // scan position, absolute
    bool FSymbolPastEnd = false;
    TBytes FPrefix;
    TBytes FValue;
    TBytes FName;
    TBytes FCurrElementName;
    XmlNodeType FNodeType = ntNone;
    TAttributeArray FAttributes;
    int32_t FAttributeCount = 0;
    XmlReadState FState = XmlReadState::Initial;
    bool FDecodeHTMLEntities = false;
};

// The bytes with character references replaced: the hexadecimal references of the
// XML special characters, carriage return and line feed always, and the four named
// entities when DecodeHTMLEntities is set. Other references stay as they are.
TBytes XMLDecode(const TBytes& Bytes, bool DecodeHTMLEntities);
// Keeps only ASCII letters, full stops and colons.
void DeleteInvisibleSymbol(String& Text);

} // namespace zemfa
