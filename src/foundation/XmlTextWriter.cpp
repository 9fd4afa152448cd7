/*
 * Builds XML in a pending string and hands it on in pieces through a StreamWriter, which encodes
 * the text and writes the bytes. A start tag stays open in the pending string, with its insertion
 * point on FPosStack, until the next content or end tag closes it; attributes are accepted just
 * while it is open. FWriteState records that phase, FDepth drives the indentation and FTagStack
 * supplies the names for the end tags. The insertion points index the pending string, so they lose
 * their meaning once it is flushed.
 */
#include "foundation/XmlTextWriter.h"

#include "rtl/Encoding.h"

#include <sys/stat.h>

namespace zemfa {

namespace {

constexpr const char* PrefixWithoutNamespace = "Cannot use a prefix with an empty namespace";

String CharText(char16_t Ch) {
    return WideToUtf8(WideString(1, Ch));
}

void ReplaceAll(String& Text, const String& From, const String& To) {
    // The search resumes behind the replacement, so a replacement that holds From is not replaced
    // again: in "a&b" the "&" at 1 becomes six characters and the search goes on at 7. From must
    // not be empty, or the loop would not end.
    for (size_t At = Text.find(From); At != String::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
}

bool FileExists(const String& Path) {
    struct stat Info {};
    return stat(Path.c_str(), &Info) == 0; // follows symbolic links
}

std::unique_ptr<TStream> OpenForWriting(const String& Path, bool Append) {
    // Appending to a missing file falls through to creating it. An existing one is moved to its
    // end first, or the new text would overwrite its start.
    if (Append && FileExists(Path)) {
        auto Stream = std::make_unique<TFileStream>(Path, fmOpenReadWrite);
        Stream->Seek(0, soEnd);
        return Stream;
    }
    return std::make_unique<TFileStream>(Path, fmCreate);
}

} // namespace

String XMLEncode(const String& Text) {
    String Result = Text;
    ReplaceAll(Result, "&", "&#x26;"); // first, so the references' own "&" stay
    ReplaceAll(Result, "'", "&#x27;");
    ReplaceAll(Result, "\"", "&#x22;");
    ReplaceAll(Result, "<", "&#x3c;");
    ReplaceAll(Result, ">", "&#x3e;");
    return Result;
}

// ---- StreamWriter ----

StreamWriter::StreamWriter(const String& Path, bool Append)
    : FOwnedStream(OpenForWriting(Path, Append)), FStream(FOwnedStream.get()),
      FEncoding(&TEncoding::UTF8()) {}

// Both are held by address, so the stream and the encoding must outlive this object. FOwnedStream
// stays empty, which leaves the stream open after destruction.
StreamWriter::StreamWriter(TStream& Stream, TEncoding& Encoding)
    : FStream(&Stream), FEncoding(&Encoding) {}

StreamWriter::~StreamWriter() = default;

void StreamWriter::Write(const String& Text) {
    const TBytes Bytes = FEncoding->GetBytes(std::string_view(Text));
    FStream->WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
}

void StreamWriter::WriteLine(const String& Text) {
    Write(Text + "\r\n");
}

// ---- XmlTextWriter ----

XmlTextWriter::XmlTextWriter(StreamWriter& Writer) : FWriter(Writer) {}

String XmlTextWriter::Quote() const {
    return CharText(FQuoteChar);
}

String XmlTextWriter::IndentStr() const {
    // With an indentation of 2 and a depth of 3 the result is six indent characters. Without
    // fmtIndented it is empty, though the callers still write their line breaks.
    if (FFormatting != fmtIndented || FDepth <= 0) return String();
    const String Unit = CharText(FIndentChar);
    String Result;
    for (int32_t I = 0; I < FIndentation * FDepth; ++I)
        Result += Unit;
    return Result;
}

String XmlTextWriter::PopTagName() {
    if (FTagStack.empty()) throw XmlException("There was no XML start tag open");
    String Name = std::move(FTagStack.back());
    FTagStack.pop_back();
    return Name;
}

void XmlTextWriter::FlushData() {
    FWriter.Write(FText);
    FText.clear();
}

void XmlTextWriter::Insert(const String& Piece, size_t& At) {
    FText.insert(At, Piece);
    At += Piece.size();
}

// Leaves FWriteState unchanged, so that a caller can still see that a start tag was open until
// now; the caller sets the new state afterwards. Blanks at the end of the pending text are cut
// before the ">".
void XmlTextWriter::InternalCloseStartTag() {
    if (FWriteState != wsElement && FWriteState != wsAttribute) return;
    if (!FPosStack.empty()) FPosStack.pop_back();
    size_t End = FText.size();
    while (End > 0 && uint8_t(FText[End - 1]) <= 32)
        --End;
    FText.resize(End);
    FText += ">";
}

void XmlTextWriter::InternalWriteStartElement(const String& Prefix, const String& LocalName,
                                              const String& Ns) {
    InternalCloseStartTag();
    // After content the earlier text is complete and goes out. A start tag closed just now stays
    // pending together with its child, as the state is still wsElement or wsAttribute.
    if (FWriteState == wsContent) FlushData();
    if (FDepth >= 1) FText += "\r\n";
    const String FullName = Prefix.empty() ? LocalName : Prefix + ":" + LocalName;
    FText += IndentStr() + "<" + FullName;
    if (!Ns.empty())
        FText += (Prefix.empty() ? String(" xmlns=") : " xmlns:" + Prefix + "=") + Quote() + Ns +
                 Quote();
    FPosStack.push_back(FText.size());
    ++FDepth;
    // Pushed with its prefix, because the end tag must repeat the same name.
    PushTagName(FullName);
    FWriteState = wsElement;
}

void XmlTextWriter::InternalWriteAttributeString(const String& Prefix, const String& LocalName,
                                                 const String& Ns, const String& Value) {
    if ((FWriteState != wsElement && FWriteState != wsAttribute) || FPosStack.empty())
        throw XmlException(
            "Token WriteAttributeString in state Content would result in an invalid XML document");
    // Insert moves At past what it has inserted. Pushing At back afterwards makes the next
    // attribute follow this one, which keeps the caller's order.
    size_t At = FPosStack.back();
    FPosStack.pop_back();
    const String Name = Prefix.empty() ? LocalName : Prefix + ":" + LocalName;
    Insert(" " + Name + "=" + Quote() + XMLEncode(Value) + Quote(), At);
    if (!Ns.empty()) Insert(" xmlns:" + Prefix + "=" + Quote() + Ns + Quote(), At);
    FPosStack.push_back(At);
    FWriteState = wsAttribute;
}

void XmlTextWriter::InternalWriteElementString(const String& LocalName, const String& Ns,
                                               const String& Value) {
    InternalCloseStartTag();
    // The first content of a start tag just written stands one level deeper.
    const bool Raised = FWriteState == wsElement;
    if (Raised) ++FDepth;
    FText += "\r\n" + IndentStr() + "<" + LocalName;
    if (!Ns.empty()) FText += " xmlns=" + Quote() + Ns + Quote();
    FText += ">" + XMLEncode(Value) + "</" + LocalName + ">";
    if (Raised) --FDepth;
    FlushData();
    FWriteState = wsContent;
}

// Both callers have lowered FDepth already, so the end tag is indented like its start tag.
void XmlTextWriter::InternalWriteEndElement() {
    InternalCloseStartTag();
    const size_t N = FText.size();
    // Empty pending text means that the piece before was flushed, so the end tag gets a line of
    // its own; text that already ends with a line break gets no second one.
    const bool NewLine = N == 0 || (N >= 2 && FText[N - 1] != '\n' && FText[N - 2] != '\r');
    const String Name = PopTagName();
    if (NewLine) FText += "\r\n" + IndentStr();
    FText += "</" + Name + ">";
    FWriteState = wsContent;
}

void XmlTextWriter::WriteStartElement(const String& LocalName) {
    InternalWriteStartElement(String(), LocalName, String());
}

void XmlTextWriter::WriteStartElement(const String& LocalName, const String& Ns) {
    InternalWriteStartElement(String(), LocalName, Ns);
}

void XmlTextWriter::WriteStartElement(const String& Prefix, const String& LocalName,
                                      const String& Ns) {
    // Checked before anything is written, so a refused call leaves the pending text as it was.
    if (!Prefix.empty() && Ns.empty()) throw XmlException(PrefixWithoutNamespace);
    InternalWriteStartElement(Prefix, LocalName, Ns);
}

void XmlTextWriter::WriteAttributeString(const String& LocalName, const String& Value) {
    InternalWriteAttributeString(String(), LocalName, String(), Value);
}

void XmlTextWriter::WriteAttributeString(const String& Prefix, const String& LocalName,
                                         const String& Ns, const String& Value) {
    if (!Prefix.empty() && Ns.empty()) throw XmlException(PrefixWithoutNamespace);
    InternalWriteAttributeString(Prefix, LocalName, Ns, Value);
}

void XmlTextWriter::WriteElementString(const String& LocalName, const String& Value) {
    InternalWriteElementString(LocalName, String(), Value);
}

void XmlTextWriter::WriteElementString(const String& LocalName, const String& Ns,
                                       const String& Value) {
    InternalWriteElementString(LocalName, Ns, Value);
}

void XmlTextWriter::WriteString(const String& Text) {
    InternalCloseStartTag();
    FText += Text;
    FWriteState = wsContent;
}

// The state becomes wsContent even if a start tag was open, so later calls add no ">" for it and
// refuse attributes; Text has to bring the ">" itself.
void XmlTextWriter::Append(const String& Text) {
    FText += Text;
    FWriteState = wsContent;
}

void XmlTextWriter::WriteEndElement() {
    // Checked first, so that a refused end tag changes nothing.
    if (FTagStack.empty()) throw XmlException("There was no XML start tag open");
    --FDepth;
    // The short form needs an attribute: an element without one is in state wsElement and gets a
    // separate end tag even when it is empty.
    if (FWriteState == wsAttribute) {
        FText += " />";
        if (!FPosStack.empty()) FPosStack.pop_back();
        PopTagName();
        FWriteState = wsContent;
    } else {
        InternalWriteEndElement();
    }
    FlushData();
}

void XmlTextWriter::WriteFullEndElement() {
    if (FTagStack.empty()) throw XmlException("There was no XML start tag open");
    --FDepth;
    InternalWriteEndElement();
    FlushData();
}

} // namespace zemfa
