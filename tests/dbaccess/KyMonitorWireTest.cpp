// The message format of the monitor's events: round trip, cuts at the size limit,
// refusal of damaged messages, and a sender that neither blocks nor fails without a
// listener.
#include "dbaccess/KyMonitorWire.h"

#include "support/MonitorReceiver.h"

#include <gtest/gtest.h>

namespace zemfa {
namespace {

TKyMonitorEvent SampleEvent() {
    TKyMonitorEvent E;
    E.Kind = mekMisc;
    E.Before = false;
    E.Failed = true;
    E.ObjectType = 1;
    E.MessageID = 0xA1B2C3D4;
    E.Elapsed = 1234567;
    E.Caption = "Zemfa";
    E.Object = " [TJexBackupService $1]";
    E.Text = "Service start [TJexBackupService $1]";
    E.ErrorText = "caf\xC3\xA9";
    E.Params = {{"ID", "INTEGER", "1"}, {"NAME", "VARCHAR[0]", "''"}};
    return E;
}

TEST(KyMonitorWireTest, AnEventComesBackAsItWasSent) {
    const TKyMonitorEvent E = SampleEvent();
    const TBytes M = EncodeMonitorEvent(E);
    // Fixed header: magic, version, kind, flags (after, failed), object type, id, time.
    const TBytes Header = {'Z', 'M', 'O', 'N', 1, 16, 2, 1, 0xD4, 0xC3, 0xB2, 0xA1};
    ASSERT_GE(M.size(), Header.size());
    EXPECT_EQ(TBytes(M.begin(), M.begin() + 12), Header);
    TKyMonitorEvent Back;
    ASSERT_TRUE(DecodeMonitorEvent(M.data(), M.size(), Back));
    EXPECT_EQ(Back, E);
}

TEST(KyMonitorWireTest, LongTextsAndParameterListsAreCutToOneDatagram) {
    TKyMonitorEvent E = SampleEvent();
    // A two-byte character across the cut stays whole.
    E.SQL = String(15999, 'x') + "\xC3\xA9" + String(50000, 'y');
    E.Text = E.SQL;
    E.ErrorText = E.SQL;
    E.Params.assign(5000, {"P", "VARCHAR[300]", String(300, 'v')});
    const TBytes M = EncodeMonitorEvent(E);
    EXPECT_LE(M.size(), MaxMonitorMessage);
    TKyMonitorEvent Back;
    ASSERT_TRUE(DecodeMonitorEvent(M.data(), M.size(), Back));
    EXPECT_TRUE(Back.Truncated);
    EXPECT_EQ(Back.SQL, String(15999, 'x'));
    EXPECT_LT(Back.Params.size(), E.Params.size());
    EXPECT_FALSE(Back.Params.empty());
    EXPECT_EQ(Back.Params.back(), E.Params.back());
}

TEST(KyMonitorWireTest, DamagedMessagesAreRefused) {
    const TBytes M = EncodeMonitorEvent(SampleEvent());
    TKyMonitorEvent Back;
    for (size_t Size = 0; Size < M.size(); ++Size)
        EXPECT_FALSE(DecodeMonitorEvent(M.data(), Size, Back)) << Size;
    TBytes Longer = M;
    Longer.push_back(0);
    EXPECT_FALSE(DecodeMonitorEvent(Longer.data(), Longer.size(), Back));
    TBytes Huge = M;
    // The caption's length (after the 20-byte header) claims far more than is there.
    Huge[20] = Huge[21] = Huge[22] = Huge[23] = 0xFF;
    EXPECT_FALSE(DecodeMonitorEvent(Huge.data(), Huge.size(), Back));
    TBytes OtherVersion = M;
    OtherVersion[4] = 2;
    EXPECT_FALSE(DecodeMonitorEvent(OtherVersion.data(), OtherVersion.size(), Back));
}

TEST(KyMonitorWireTest, SendingWithoutAListenerNeitherBlocksNorFails) {
    uint16_t Port = 0;
    {
        // A port that was free a moment ago: nobody listens there now.
        test::MonitorReceiver Gone;
        Port = Gone.Port();
    }
    TKyUdpMonitorTransport T(Port);
    for (int I = 0; I < 2000; ++I)
        T.Send(SampleEvent());
    EXPECT_EQ(T.SentCount() + T.DroppedCount(), 2000u);
    TKyUdpMonitorTransport Off(0);
    Off.Send(SampleEvent());
    EXPECT_EQ(Off.DroppedCount(), 1u);
}

TEST(KyMonitorWireTest, AListenerThatDoesNotReadCostsDroppedMessagesOnly) {
    test::MonitorReceiver Slow;
    TKyUdpMonitorTransport T(Slow.Port());
    TKyMonitorEvent Big = SampleEvent();
    Big.SQL = String(16000, 's');
    for (int I = 0; I < 2000; ++I)
        T.Send(Big);
    EXPECT_EQ(T.SentCount() + T.DroppedCount(), 2000u);
    EXPECT_GT(T.SentCount(), 0u);
}

} // namespace
} // namespace zemfa
