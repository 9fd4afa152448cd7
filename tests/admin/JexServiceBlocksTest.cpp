// The service parameter blocks byte by byte, and the output reader's bounds.
#include "AdminTools.h"
#include "admin/JexAdmin.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

using test::Bytes;

// Adds the text's bytes as they are, with no length in front: the caller counts them by hand in
// the last byte of Head.
TBytes WithText(TBytes Head, const String& Text) {
    Head.insert(Head.end(), Text.begin(), Text.end());
    return Head;
}

// Version defaults to cv30, so an expected block needs the closing item that Utf8 adds unless the
// test passes an older version.
TBytes Attach(const TServiceLogin& Login, std::initializer_list<const char*> Lines = {},
              int64_t Version = cv30) {
    TStringList Params;
    for (const char* Line : Lines)
        Params.Add(Line);
    return BuildServiceAttachBlock(Login, Params, Version);
}

// A Firebird 3 client's block ends with the item that marks its texts UTF-8.
TBytes Utf8(TBytes Block) {
    Block.insert(Block.end(), {118, 0});
    return Block;
}

// Catches EJexError alone; another exception type escapes and fails the calling test. A call that
// raises nothing gives "(no error)", which matches no expected message.
String MessageOf(const std::function<void()>& Call) {
    try {
        Call();
    } catch (const EJexError& E) {
        return E.Message();
    }
    return "(no error)";
}

TEST(JexServiceBlocksTest, AttachBlockOfALogin) {
    // The empty password and role leave no item behind: after the leading 2, 2 comes 28, the
    // length 6 and the name.
    EXPECT_EQ(Attach({"SYSDBA", "", "", false}), Utf8(WithText(Bytes({2, 2, 28, 6}), "SYSDBA")));
    // Each text item is its code, one length byte and its bytes, so "pw" becomes 29, 2, 'p', 'w'.
    // The flag set to true adds 111, 1, 1 after the role.
    EXPECT_EQ(Attach({"U", "pw", "R", true}),
              Utf8(Bytes({2, 2, 28, 1, 'U', 29, 2, 'p', 'w', 60, 1, 'R', 111, 1, 1})));
    // An older client converts the texts itself and knows no such item.
    EXPECT_EQ(Attach({"SYSDBA", "", "", false}, {}, cv25),
              WithText(Bytes({2, 2, 28, 6}), "SYSDBA"));
}

TEST(JexServiceBlocksTest, ParamsLinesByName) {
    const TBytes Role = Utf8(Bytes({2, 2, 60, 1, 'R'}));
    EXPECT_EQ(Attach({}, {"isc_spb_sql_role_name=R"}), Role);
    EXPECT_EQ(Attach({}, {"SQL_ROLE_NAME=R"}), Role);
    // A line whose name is blank is skipped without an error, and the line after it still counts.
    EXPECT_EQ(Attach({}, {"  =x", "instance_name=I"}), Utf8(Bytes({2, 2, 75, 1, 'I'})));
    // Only a Firebird 3 to 5 client is asked for wire compression.
    EXPECT_EQ(Attach({}, {"wirecompression=true"}, cv25), Bytes({2, 2}));
    // The line becomes a configuration text of 20 bytes inside item 123, written with its own
    // capitals whatever the case in Params.
    EXPECT_EQ(Attach({}, {"wirecompression=true"}, 40000),
              Utf8(WithText(Bytes({2, 2, 123, 20}), "WireCompression=true")));
    EXPECT_EQ(MessageOf([] { Attach({}, {"verbose=1"}); }),
              "Service parameter verbose is not supported in Params");
    // The message shows the name as it was looked up: prefix removed and in lower case.
    EXPECT_EQ(MessageOf([] { Attach({}, {"isc_spb_Foo=1"}); }), "Unknown service parameter foo");
}

TEST(JexServiceBlocksTest, AttachItemsCountBytesAndNeverWrapTheLengthByte) {
    // Ten characters, fourteen bytes.
    const String Name = "J\xC3\xBCrgen-\xC3\x9C\xC3\xA9\xC3\xA9";
    EXPECT_EQ(Attach({Name, "", "", false}), Utf8(WithText(Bytes({2, 2, 28, 14}), Name)));
    // 255 is the longest text one length byte can hold. The sum is the two leading bytes, code and
    // length, the text, and the closing item: 261.
    EXPECT_EQ(Attach({String(255, 'u'), "", "", false}).size(), 2u + 2 + 255 + 2);

    // In a single byte 256 would wrap to 0, so the block is refused. The message must name the
    // item but never carry the secret's text.
    const String Secret(256, 's');
    const String Message = MessageOf([&] { Attach({"U", Secret, "", false}); });
    EXPECT_NE(Message.find("password"), String::npos) << Message;
    EXPECT_EQ(Message.find("sss"), String::npos);
    EXPECT_NE(MessageOf([] {
                  Attach({String(256, 'u'), "", "", false});
              }).find("user_name"),
              String::npos);
    EXPECT_NE(MessageOf([] {
                  Attach({}, {("instance_name=" + String(300, 'i')).c_str()});
              }).find("instance_name"),
              String::npos);
}

TEST(JexServiceBlocksTest, StartBlockItems) {
    TServiceStartBlock Block;
    Block.Init(1);
    Block.AddString(106, String(300, 'd'));
    // One action byte, then the code, a two-byte length and the text. The length goes low byte
    // first: 300 is 1 * 256 + 44.
    EXPECT_EQ(Block.Length(), 1u + 3 + 300);
    EXPECT_EQ(Block.Data()[2], 44);
    EXPECT_EQ(Block.Data()[3], 1);

    // Init starts the block afresh; nothing of the 300-byte item may remain in the comparison
    // below.
    Block.Init(2);
    // Seven characters, nine bytes: the length is the byte count and no byte is lost.
    const String Path = "/tmp/\xC3\xBC\xC3\xA9";
    Block.AddString(5, Path);
    Block.AddByte(107, 0);
    Block.AddByte(20, 9);
    Block.Add32(108, -2);
    // The zero given for 107 leaves the bare code 6B with no value byte, while 20 is followed by
    // its 9. The number -2 takes four bytes, lowest first.
    EXPECT_EQ(Block.Data(),
              WithText(Bytes({2, 5, 9, 0}), Path + "\x6B\x14\x09\x6C\xFE\xFF\xFF\xFF"));

    TServiceStartBlock Big;
    Big.Init(1);
    EXPECT_NO_THROW(Big.AddString(5, String(65535, 'x')));
    EXPECT_THROW(Big.AddString(5, String(65536, 'x')), EJexError);
    // The refused text must leave no code or length behind: the block still holds just the first
    // item.
    EXPECT_EQ(Big.Length(), 1u + 3 + 65535);
}

TEST(JexServiceBlocksTest, OutputReaderStaysInsideTheReply) {
    const TBytes Reply = Bytes({62, 3, 0, 'a', 'b', 'c', 0xFE, 0xFF, 0xFF, 0xFF, 1});
    TServiceOutputReader Reader(Reply.data(), Reply.size());
    // Expect consumes the byte it checks, and every read moves on, so the order of these calls
    // follows the layout of Reply.
    Reader.Expect(62);
    EXPECT_EQ(Reader.Text(), "abc");
    EXPECT_EQ(Reader.Integer(), -2);
    EXPECT_EQ(Reader.Byte(), 1);
    EXPECT_THROW(Reader.Byte(), EJexError);

    // A length of 65535 is read unsigned and found to run past the reply.
    const TBytes Long = Bytes({0xFF, 0xFF, 'x'});
    TServiceOutputReader LongReader(Long.data(), Long.size());
    EXPECT_THROW(LongReader.Text(), EJexError);
    // Three bytes are one too few for a four-byte integer.
    const TBytes Short = Bytes({1, 2, 3});
    TServiceOutputReader ShortReader(Short.data(), Short.size());
    EXPECT_THROW(ShortReader.Integer(), EJexError);
    TServiceOutputReader Other(Short.data(), Short.size());
    EXPECT_THROW(Other.Expect(2), EJexError);
}

TEST(JexServiceBlocksTest, ParameterNameTable) {
    EXPECT_STREQ(ServiceParamName(0), "");
    EXPECT_STREQ(ServiceParamName(15), "");
    EXPECT_STREQ(ServiceParamName(4), "password");
    // Index and code differ: entry 12 of the table has the code 60, the one the role items above
    // begin with.
    EXPECT_EQ(ServiceParamCode(12), 60);
    EXPECT_EQ(ServiceParamIndex("wirecompression"), 14);
}

} // namespace
} // namespace zemfa
