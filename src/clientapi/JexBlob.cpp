/*
 * Keeps a blob value as a chain of pieces in memory and moves it to and from a server blob with
 * the client library's segment calls. FNeedReadBlob marks a value still to be fetched; CheckValue
 * loads it through ReadBlob when the bytes are needed. Opening and creating both go through
 * AllocBlob, which refreshes the handles and the parameter block first, and CloseBlob ends either.
 * WriteBlob sends the pieces as a new server blob. Values that are not cached pass the pieces by:
 * ReadDirect and WriteDirect work on the open handle, the latter only after PrepareBlob.
 */
#include "clientapi/JexBlob.h"

#include "client/CharSetMap.h"
#include "client/GDSList.h"
#include "client/GDSStrings.h"
#include "client/InfoReader.h"
#include "client/JexConsts.h"
#include "client/JexError.h"
#include "clientapi/GDSConnection.h"
#include "clientapi/GDSTransaction.h"
#include "foundation/Marshal.h"
#include "framework/SharedRef.h"
#include "rtl/Encoding.h"
#include "rtl/Utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace zemfa {

namespace {

// A piece not yet in the list; freed unless handed over.
class TPieceGuard {
public:
    TPieceGuard(TBlob& Blob, PPieceHeader Piece) : FBlob(Blob), FPiece(Piece) {}
    ~TPieceGuard() {
        if (FPiece != nullptr) FBlob.FreePiece(FPiece);
    }
    TPieceGuard(const TPieceGuard&) = delete;
    TPieceGuard& operator=(const TPieceGuard&) = delete;
    PPieceHeader Get() const { return FPiece; }
    // Leaves null behind, so the destructor frees nothing once the piece has a new owner.
    PPieceHeader Release() { return std::exchange(FPiece, nullptr); }

private:
    TBlob& FBlob;
    PPieceHeader FPiece;
};

} // namespace

// Must stay the counterpart of the AllocHGlobal in Init, since a block has to go back to the
// allocator it came from.
void TJexBlob::TFreeHGlobal::operator()(void* Block) const {
    Marshal::FreeHGlobal(Block);
}

// ---- Construction ----

TJexBlob::TJexBlob(isc_db_handle DbHandle, isc_tr_handle TrHandle) : TCompressedBlob(false) {
    Init(DbHandle, TrHandle);
}

// The setters run before Init, while the handle cells do not exist yet, so here they only link the
// objects. If either object is missing both handles start at zero, and CheckDatabase and
// CheckTransaction fill them later from whatever is linked by then.
TJexBlob::TJexBlob(TGDSConnection* Connection, TGDSTransaction* Transaction, bool IsUnicode)
    : TCompressedBlob(IsUnicode) {
    SetConnection(Connection);
    SetTransaction(Transaction);
    if (Connection != nullptr && Transaction != nullptr)
        Init(Connection->GetDatabaseHandle(), Transaction->GetTransactionHandle());
    else
        Init(0, 0);
}

void TJexBlob::Init(isc_db_handle DbHandle, isc_tr_handle TrHandle) {
    // Unmanaged cells: the client library is handed their addresses.
    auto Cell = [](intptr_t Size) {
        void* Block = Marshal::AllocHGlobal(Size);
        // Zero is a meaningful start: a zero blob handle is how the methods below recognise that
        // no server blob is open.
        std::memset(Block, 0, size_t(Size));
        return Block;
    };
    FID.reset(static_cast<ISC_QUAD*>(Cell(sizeof(ISC_QUAD))));
    FHandle.reset(static_cast<isc_blob_handle*>(Cell(sizeof(isc_blob_handle))));
    FStatusVector.reset(static_cast<ISC_STATUS*>(Cell(sizeof(ISC_STATUS) * ISC_STATUS_LENGTH)));
    FDbHandle.reset(static_cast<isc_db_handle*>(Cell(sizeof(isc_db_handle))));
    FTrHandle.reset(static_cast<isc_tr_handle*>(Cell(sizeof(isc_tr_handle))));
    *FDbHandle = DbHandle;
    *FTrHandle = TrHandle;
    // False makes the first CheckDatabase and CheckTransaction take the handles from the linked
    // objects again. A blob built from bare handles has no linked objects and keeps the ones given
    // here.
    FDbHandleChecked = false;
    FTrHandleChecked = false;
    // Negative means not set: CreateBPB writes a character set only from 0 upwards.
    FCharsetID = -1;
    FConversionCharsetID = -1;
    FStreamIsNull = true;
    FCached = true;
    FIsPrepared = false;
    FParamsChanged = true;
    FForceEncodeToUtf8 = false;
}

TJexBlob::~TJexBlob() {
    CloseQuietly();
}

// Loads a deferred value first, because the copy is made from the pieces. The clone gets its own
// copy of the bytes but neither the server id nor the open handle, so closing or changing one
// object leaves the other alone.
TJexBlob* TJexBlob::CreateClone() {
    CheckValue();
    auto Clone = MakeSharedObject<TJexBlob>(FConnection, FTransaction);
    Clone->SetIsUnicode(IsUnicode());
    Clone->FCached = FCached;
    Clone->FStreamed = FStreamed;
    Clone->FSubType = FSubType;
    Clone->FSubTypeChanged = FSubTypeChanged;
    Clone->FConversionSubType = FConversionSubType;
    Clone->FConversionSubTypeChanged = FConversionSubTypeChanged;
    Clone->FCharsetID = FCharsetID;
    Clone->FConversionCharsetID = FConversionCharsetID;
    for (PPieceHeader Piece = FirstPiece(); Piece != nullptr; Piece = Piece->Next)
        Clone->AppendCached(Piece->Used, PieceData(Piece));
    return Clone.Detach();
}

// ---- Properties ----

TGDS* TJexBlob::GetGDS() const {
    if (FConnection != nullptr && FConnection->GDS() != nullptr) return FConnection->GDS();
    return GDSList.GetGDS(String());
}

int64_t TJexBlob::GetID() const {
    // The id is two 32-bit halves in one 8-byte cell, handled here as a single 64-bit number.
    return Marshal::ReadInt64(FID.get());
}

void TJexBlob::SetID(int64_t Value) {
    // The old blob has to be closed before the id changes, or later reads would continue on its
    // handle under the new id. Pieces already in memory are not touched.
    FreeBlob();
    Marshal::WriteInt64(FID.get(), Value);
}

void TJexBlob::SetHandle(isc_blob_handle Value) {
    FreeBlob();
    *FHandle = Value;
    // A handle from outside is not this object's to close: CloseBlob then makes no call to the
    // server and just forgets it.
    FNativeHandle = false;
}

void TJexBlob::SetConnection(TGDSConnection* Value) {
    if (Value != nullptr && FDbHandle) *FDbHandle = Value->GetDatabaseHandle();
    FConnectionLink.Set(Value != nullptr ? &Value->Links() : nullptr);
    FConnection = Value;
}

void TJexBlob::SetTransaction(TGDSTransaction* Value) {
    if (Value != nullptr && FTrHandle) *FTrHandle = Value->GetTransactionHandle();
    FTransactionLink.Set(Value != nullptr ? &Value->Links() : nullptr);
    FTransaction = Value;
}

// Closing comes first, while the connection is still set, because CloseBlob gets its client
// library through it. Then only the side that went away is forgotten, and its cleared flag makes
// the handle of a later replacement be fetched afresh.
void TJexBlob::LinkGone(TZrLink& Link) noexcept {
    CloseQuietly();
    if (&Link == &FConnectionLink) {
        FConnection = nullptr;
        *FDbHandle = 0;
        FDbHandleChecked = false;
    } else {
        FTransaction = nullptr;
        *FTrHandle = 0;
        FTrHandleChecked = false;
    }
}

void TJexBlob::SetSubType(int32_t Value) {
    FSubType = Value;
    // The flag, not the number, decides whether the sub type is sent, so a sub type of 0 can be
    // asked for explicitly.
    FSubTypeChanged = true;
    FParamsChanged = true;
}

void TJexBlob::SetConversionSubType(int32_t Value) {
    FConversionSubType = Value;
    FConversionSubTypeChanged = true;
    FParamsChanged = true;
}

void TJexBlob::SetCharsetID(int32_t Value) {
    FCharsetID = Value;
    FParamsChanged = true;
}

void TJexBlob::SetConversionCharsetID(int32_t Value) {
    FConversionCharsetID = Value;
    FParamsChanged = true;
}

void TJexBlob::SetForceEncodeToUtf8(bool Value) {
    FForceEncodeToUtf8 = Value;
    FParamsChanged = true;
}

void TJexBlob::SetStreamed(bool Value) {
    if (Value == FStreamed) return;
    // An open handle may have been opened as a stream, and the methods choose between seeking and
    // reading on by FStreamed, so the two must not drift apart.
    if (!Value && *FHandle != 0) RaiseError(SCannotChangeStreamed);
    FStreamed = Value;
    FParamsChanged = true;
    // ParseBlobInfo may switch FStreamed off again, so the blob's real type has to be asked anew.
    FInfoReaded = false;
}

// Switching on loads an existing server blob at once. Switching off is refused while pieces hold
// data, because reads of an uncached value go to the server blob and would miss them.
void TJexBlob::SetCached(bool Value) {
    if (Value == FCached) return;
    // Without a server blob there is nothing to read, and reading would empty the value.
    if (Value && IsInit())
        ReadBlob();
    else if (!Value && FirstPiece() != nullptr)
        RaiseError(SCannotDisableBlobCache);
    FCached = Value;
}

// ---- Errors ----

void TJexBlob::Check(ISC_STATUS Status) {
    // Anything below 1 counts as success. The error is built from FStatusVector, so no other call
    // that fills this vector may come between the failing call and this check.
    if (Status < 1) return;
    TGDS& GDS = *GetGDS();
    ISC_LONG SQLCode = 0;
    int32_t ErrorNumber = 0;
    String ErrorMsg;
    String SQLErrorMsg;
    const bool UseUnicode = FConnection != nullptr && FConnection->GetUseUnicode();
    {
        TGDSCall Busy(GDS);
        SQLCode = GDS.isc_sqlcode(FStatusVector.get());
        GDS.GetIBError(SQLCode, UseUnicode, ErrorNumber, FStatusVector.get(), ErrorMsg,
                       SQLErrorMsg);
    }
    if (FConnection != nullptr) FConnection->SetLastError(SQLCode);
    throw EJexError(SQLCode, ErrorNumber, ErrorMsg, SQLErrorMsg);
}

// ---- Server blob ----

void TJexBlob::CheckDatabase() {
    // Fetching at first use, not at linking, picks up a handle that the connection obtained only
    // after it was linked. CheckTransaction does the same for the transaction.
    if (FDbHandleChecked || FConnection == nullptr) return;
    *FDbHandle = FConnection->GetDatabaseHandle();
    FDbHandleChecked = true;
}

void TJexBlob::CheckTransaction() {
    if (FTrHandleChecked || FTransaction == nullptr) return;
    *FTrHandle = FTransaction->GetTransactionHandle();
    FTrHandleChecked = true;
}

void TJexBlob::CheckInfo() {
    // With a handle already open, AllocBlob skips the opening and only asks for the info. That is
    // why WriteBlob can call this on a blob it has just created.
    if (!FInfoReaded) AllocBlob(true);
}

int64_t TJexBlob::LengthBlob() {
    CheckDatabase();
    CheckTransaction();
    if (!IsInit()) {
        FNeedReadBlob = false;
        return 0;
    }
    CheckInfo();
    // An empty blob has no bytes to load, so the deferred read is settled without opening the blob
    // a second time.
    if (FBlobLength == 0) FNeedReadBlob = false;
    return FBlobLength;
}

void TJexBlob::CheckBPBSize(int32_t Needed, int32_t& Size) {
    // Rounds up to a multiple of 128 that lies above Needed: 130 gives (1 + 1) * 128 = 256, while
    // 20 against a Size of 128 changes nothing.
    if (Size < Needed) Size = (Needed / 128 + 1) * 128;
}

// Builds the blob parameter block from the settings made so far. With none made the length stays
// 0, and AllocBlob then passes a null block, which leaves the server its defaults.
void TJexBlob::CreateBPB() {
    FBPB.assign(128, 0);
    FBPBLength = 0;
    if (!FSubTypeChanged && !FConversionSubTypeChanged && FCharsetID < 0 &&
        FConversionCharsetID < 0 && !FStreamed)
        return;
    FBPB[0] = isc_bpb_version1;
    FBPBLength = 1;
    auto Size = static_cast<int32_t>(FBPB.size());
    // Enough for the version byte and all five items of three bytes: 1 + 15 = 16, below the 20
    // asked for.
    CheckBPBSize(FBPBLength + 19, Size);
    FBPB.resize(size_t(Size));
    // An item is its code, the length 1 and the low byte of the value. A block with just a source
    // sub type of 1 is therefore four bytes long: version, code, 1, 1.
    auto Item = [this](uint8_t Code, int32_t Value) {
        FBPB[size_t(FBPBLength)] = Code;
        FBPB[size_t(FBPBLength) + 1] = 1;
        FBPB[size_t(FBPBLength) + 2] = static_cast<uint8_t>(Value & 0xFF);
        FBPBLength += 3;
    };
    if (FSubTypeChanged) Item(isc_bpb_source_type, FSubType);
    if (FConversionSubTypeChanged) Item(isc_bpb_target_type, FConversionSubType);
    if (FCharsetID >= 0) Item(isc_bpb_source_interp, FCharsetID);
    if (FConversionCharsetID >= 0) Item(isc_bpb_target_interp, FConversionCharsetID);
    if (FStreamed) Item(isc_bpb_type, isc_bpb_type_stream);
}

// Makes sure a handle is open, either on the blob named by FID or on a new one. An open handle is
// kept whatever ForRead says, so a caller that needs a fresh blob must call CloseBlob first, as
// PrepareBlob does.
void TJexBlob::AllocBlob(bool ForRead) {
    if (*FHandle == 0) {
        CheckDatabase();
        CheckTransaction();
        if (FParamsChanged) {
            CreateBPB();
            FParamsChanged = false;
        }
        if (ForRead && !IsInit()) RaiseError(SCantReadEmptyBlobID);
        TGDS& GDS = *GetGDS();
        const auto* BPB = FBPBLength > 0 ? FBPB.data() : nullptr;
        ISC_STATUS Status;
        if (ForRead) {
            TGDSCall Busy(GDS);
            Status = GDS.isc_open_blob2(FStatusVector.get(), FDbHandle.get(), FTrHandle.get(),
                                        FHandle.get(), FID.get(),
                                        static_cast<unsigned short>(FBPBLength), BPB);
        } else {
            // The server returns the new blob's id in this same cell, so the old id is lost from
            // here on.
            Marshal::WriteInt64(FID.get(), 0);
            TGDSCall Busy(GDS);
            Status = GDS.isc_create_blob2(FStatusVector.get(), FDbHandle.get(), FTrHandle.get(),
                                          FHandle.get(), FID.get(), static_cast<short>(FBPBLength),
                                          reinterpret_cast<const char*>(BPB));
        }
        Check(Status);
        FNativeHandle = true;
        FHandlePos = 0;
    }
    if (ForRead && !FInfoReaded) GetBlobInfo();
}

void TJexBlob::GetBlobInfo() {
    static constexpr char Items[] = {isc_info_blob_num_segments, isc_info_blob_max_segment,
                                     isc_info_blob_total_length, isc_info_blob_type};
    // With four-byte values the four items take 4 * (1 + 2 + 4) = 28 bytes, and the end mark makes
    // 29.
    char Result[32] = {};
    TGDS& GDS = *GetGDS();
    ISC_STATUS Status;
    {
        TGDSCall Busy(GDS);
        Status = GDS.isc_blob_info(FStatusVector.get(), FHandle.get(), sizeof(Items), Items,
                                   sizeof(Result), Result);
    }
    Check(Status);
    ParseBlobInfo(Result, sizeof(Result));
    FInfoReaded = true;
}

void TJexBlob::ParseBlobInfo(const char* Buffer, int32_t Size) {
    TInfoReader R(Buffer, static_cast<size_t>(std::max(Size, 0)));
    while (R.Next()) {
        const int64_t Value = R.Value();
        switch (static_cast<char>(R.Item())) {
        case isc_info_blob_num_segments:
            FNumSegments = static_cast<uint32_t>(Value);
            break;
        case isc_info_blob_max_segment:
            FMaxSegmentSize = static_cast<uint16_t>(Value);
            break;
        case isc_info_blob_total_length:
            FBlobLength = static_cast<uint32_t>(Value);
            break;
        case isc_info_blob_type:
            // Goes only from true to false: a blob stored in segments cannot seek, so a wish for
            // streaming is dropped and the forward-only path is used.
            FStreamed = FStreamed && Value == isc_bpb_type_stream;
            break;
        default:
            break;
        }
    }
}

// Opens a new server blob for direct writing. Without the close AllocBlob would keep the old
// handle. FIsPrepared is set last, so a failed creation does not send later writes to WriteDirect.
void TJexBlob::PrepareBlob() {
    CheckDatabase();
    CheckTransaction();
    CloseBlob();
    AllocBlob(false);
    FIsPrepared = true;
}

void TJexBlob::WritePieceBlob(int32_t Count, const void* Buffer) {
    TGDS& GDS = *GetGDS();
    const auto* Data = static_cast<const char*>(Buffer);
    // One segment carries at most 65535 bytes: longer counts go as several segments.
    do {
        // A Count of 70000 goes out as 65535 and 4465 bytes. The loop tests at its end, so a Count
        // of 0 still puts one empty segment.
        const int32_t Len = std::min(Count, MaxSegmentBytes);
        ISC_STATUS Status;
        {
            TGDSCall Busy(GDS);
            Status = GDS.isc_put_segment(FStatusVector.get(), FHandle.get(),
                                         static_cast<unsigned short>(Len), Data);
        }
        Check(Status);
        FHandlePos += Len;
        Data += Len;
        Count -= Len;
    } while (Count > 0);
}

void TJexBlob::CloseBlob() {
    if (*FHandle == 0) return;
    ISC_STATUS Status = 0;
    if (FNativeHandle) {
        TGDS& GDS = *GetGDS();
        TGDSCall Busy(GDS);
        Status = GDS.isc_close_blob(FStatusVector.get(), FHandle.get());
        // A blob that would not close (a cancelled call) is given up: the server drops
        // an unfinished new blob, and the handle must not reach another call. Its own
        // status keeps the close's error for the report.
        if (Status != 0 && *FHandle != 0) {
            ISC_STATUS Ignored[ISC_STATUS_LENGTH] = {};
            GDS.isc_cancel_blob(Ignored, FHandle.get());
        }
    }
    // Dropped before the status is checked: if Check throws, the object is already in its closed
    // state and a later close does nothing.
    DropHandle();
    Check(Status);
}

void TJexBlob::DropHandle() noexcept {
    *FHandle = 0;
    FInfoReaded = false;
    FNativeHandle = false;
    // A closed blob takes no more direct writes.
    FIsPrepared = false;
    FHandlePos = 0;
}

void TJexBlob::CloseQuietly() noexcept {
    try {
        CloseBlob();
    } catch (...) { // cleanup after another error, or in the destructor
        DropHandle();
    }
}

void TJexBlob::FreeBlob() {
    // The id goes also when the close fails: the value is clean either way.
    struct TForgetID {
        ISC_QUAD* ID;
        ~TForgetID() { Marshal::WriteInt64(ID, 0); }
    } Forget{FID.get()};
    CloseBlob();
}

void TJexBlob::Seek(int64_t Position) {
    // The call takes a signed 32-bit offset, so a position above 2147483647 would be cut off by
    // the cast below.
    if (Position > std::numeric_limits<ISC_LONG>::max()) RaiseError(SCantSetReadPosition);
    TGDS& GDS = *GetGDS();
    ISC_LONG Result = 0;
    ISC_STATUS Status;
    {
        TGDSCall Busy(GDS);
        Status = GDS.isc_seek_blob(FStatusVector.get(), FHandle.get(), blb_seek_from_head,
                                   static_cast<ISC_LONG>(Position), &Result);
    }
    Check(Status);
    // The server reports where it really landed. Another position than the one asked for is an
    // error, which keeps FHandlePos equal to the server's own position.
    if (Result != Position) RaiseError(SCantSetReadPosition);
    FHandlePos = Position;
}

// Returns false only at the end of the blob; other errors throw. Length may be below Size without
// the end being reached, since a segment can be shorter than the buffer.
bool TJexBlob::GetSegment(char* Dest, uint16_t Size, uint16_t& Length) {
    TGDS& GDS = *GetGDS();
    unsigned short Got = 0;
    ISC_STATUS Status;
    {
        TGDSCall Busy(GDS);
        Status = GDS.isc_get_segment(FStatusVector.get(), FHandle.get(), &Got, Size, Dest);
    }
    Length = std::min<uint16_t>(Got, Size);
    // Counted before the status is looked at, because a partly delivered segment also reports a
    // non-zero status.
    FHandlePos += Length;
    if (Status == 0) return true;
    const ISC_STATUS Code = FStatusVector.get()[1];
    // isc_segment means the buffer was smaller than the segment: the bytes are good, and the next
    // call delivers the rest.
    if (Code == isc_segment || Code == 0) return true;
    if (Code == isc_segstr_eof) return false;
    Check(Status);
    return false;
}

// Asks again until the piece is full or the blob ends, appending behind what is already there. A
// piece that fills exactly leaves Eof false even if nothing remains, so the caller also has to
// watch the total length.
void TJexBlob::FillPiece(PPieceHeader Piece, bool& Eof) {
    char* Data = static_cast<char*>(PieceData(Piece));
    while (Piece->Used < Piece->Size) {
        const auto Ask =
            static_cast<uint16_t>(std::min(Piece->Size - Piece->Used, MaxSegmentBytes));
        uint16_t Length = 0;
        const bool More = GetSegment(Data + Piece->Used, Ask, Length);
        Piece->Used += Length;
        if (!More) {
            Eof = true;
            return;
        }
    }
}

void TJexBlob::ReadBlob() {
    CheckDatabase();
    CheckTransaction();
    // The base version is called on purpose: Clear of this class would drop FNeedReadBlob, which
    // has to survive a failed read so that the next use tries again.
    TBlob::Clear();
    if (!IsInit()) {
        FNeedReadBlob = false;
        return;
    }
    try {
        // Whatever state the handle is in, the read below has to start at byte 0.
        if (*FHandle == 0) {
            AllocBlob(true);
        } else if (FStreamed) {
            Seek(0);
        } else if (FHandlePos != 0) {
            // A segmented blob cannot seek: read part-way, it is opened again.
            CloseBlob();
            AllocBlob(true);
        }
        const int64_t Total = LengthBlob();
        if (Total >= 1) {
            bool Eof = false;
            if (IsUnicode()) {
                // The server sends UTF-8 text: read whole, converted in one call.
                TPieceGuard Raw(*this, AllocPiece(static_cast<int32_t>(Total)));
                FillPiece(Raw.Get(), Eof);
                const int32_t Bytes = Raw.Get()->Used;
                // Twice the byte count always suffices: one ASCII byte becomes a two-byte unit,
                // characters of two or three bytes also become one unit, and those of four bytes
                // become two.
                TPieceGuard Wide(*this, AllocPiece(Bytes * 2));
                Wide.Get()->Used = Bytes > 0 ? Utf8ToWs(PieceData(Raw.Get()), Bytes,
                                                        PieceData(Wide.Get()), Bytes * 2, false)
                                             : 0;
                PPieceHeader Converted = Wide.Release();
                TPieceGuard Keep(*this, Converted);
                CompressPiece(Converted);
                AppendPiece(Keep.Release());
            } else {
                int64_t Done = 0;
                while (Done < Total && !Eof) {
                    // The segments land where they stay: in large pieces, whose memory
                    // is reused from value to value, and a piece of the rest's length.
                    const auto Len =
                        static_cast<int32_t>(std::min<int64_t>(Total - Done, LargePieceBytes));
                    TPieceGuard Piece(*this, AllocPiece(Len));
                    FillPiece(Piece.Get(), Eof);
                    Done += Piece.Get()->Used;
                    // A piece that got nothing is not appended; its guard frees it.
                    if (Piece.Get()->Used > 0) AppendPiece(Piece.Release());
                }
            }
            // A segmented blob read whole is a cached value.
            if (!FStreamed) FCached = true;
        }
    } catch (...) {
        if (FCached || !FStreamed) CloseQuietly();
        throw;
    }
    // An uncached streamed value keeps its handle open, because its reads go on through it.
    if (FCached || !FStreamed) CloseBlob();
    FNeedReadBlob = false;
}

void TJexBlob::WriteBlob() {
    // Has to come before PrepareBlob, which overwrites the id: a value not yet read could no
    // longer be found on the server afterwards.
    CheckValue();
    const int64_t Size = TBlob::GetSize();
    // Half a UTF-16 unit has no character to write.
    if (IsUnicode() && Size % 2 != 0) RaiseError(Format(SOddUnicodeBlobSize, {Size}));
    PrepareBlob();
    try {
        if (IsUnicode()) {
            WriteUnicodeValue();
        } else {
            const int32_t PieceSize = GetPieceSize();
            for (PPieceHeader Piece = FirstPiece(); Piece != nullptr; Piece = Piece->Next) {
                const auto* Data = static_cast<const char*>(PieceData(Piece));
                for (int32_t Offset = 0; Offset < Piece->Used;) {
                    // Pieces can be longer than the piece size. With a piece size of 40000, one of
                    // 100000 bytes goes out as 40000, 40000 and 20000.
                    const int32_t Len = std::min(Piece->Used - Offset, PieceSize);
                    WritePieceBlob(Len, Data + Offset);
                    Offset += Len;
                }
            }
        }
        // Asked while the handle is still open, since CloseBlob clears it and a later request
        // would have to open the blob again.
        CheckInfo();
        FBlobLength = static_cast<uint32_t>(GetSize());
    } catch (...) {
        CloseQuietly();
        throw;
    }
    CloseBlob();
}

// Sends the UTF-16 value as text in chunks, each encoded on its own. UTF-8 is used unless the
// connection names a character set with another code page and FForceEncodeToUtf8 is off.
void TJexBlob::WriteUnicodeValue() {
    uint16_t CodePage = CP_UTF8;
    bool UseCodePage = false;
    if (FConnection != nullptr) {
        uint16_t Found = 0;
        if (CharSetIDToCodePage(FConnection->GetCharsetId(), Found, FConnection->IsFBServer()) &&
            Found != 0)
            CodePage = Found;
        UseCodePage =
            !FConnection->GetCharset().empty() && CodePage != CP_UTF8 && !FForceEncodeToUtf8;
    }
    std::unique_ptr<TEncoding> Encoding;
    if (UseCodePage) Encoding = TEncoding::GetEncoding(CodePage);
    // A third of the piece size in units: their bytes in any encoding fit one piece.
    const int64_t MaxUnits = std::max(1, GetPieceSize() / 3);
    const int64_t Units = TBlob::GetSize() / 2;
    std::u16string Chunk(size_t(std::min(MaxUnits, Units)), u'\0');
    for (int64_t Done = 0; Done < Units;) {
        int64_t N = std::min(Units - Done, MaxUnits);
        // Positions in the pieces count bytes, hence the factor 2.
        TBlob::Read(Done * 2, N * 2, Chunk.data());
        // A surrogate pair stays in one chunk, so that it is encoded as one character.
        if (N > 1 && Done + N < Units && IsHighSurrogate(Chunk[size_t(N - 1)])) --N;
        const std::u16string_view Text(Chunk.data(), size_t(N));
        if (Encoding) {
            const TBytes Bytes = Encoding->GetBytes(Text);
            if (!Bytes.empty()) WritePieceBlob(static_cast<int32_t>(Bytes.size()), Bytes.data());
        } else {
            const String Bytes = WideToUtf8(Text);
            if (!Bytes.empty()) WritePieceBlob(static_cast<int32_t>(Bytes.size()), Bytes.data());
        }
        Done += N;
    }
}

// Methods that work on the pieces call this first; without it a deferred value would look empty.
void TJexBlob::CheckValue() {
    if (FNeedReadBlob) ReadBlob();
}

// ---- Value ----

// The overrides of the base's const members read the value from the server on first
// use; blob objects are always created on the heap, never const.
int64_t TJexBlob::GetSize() const {
    auto& Self = const_cast<TJexBlob&>(*this);
    // The size of a Unicode value counts UTF-16 bytes, known only after conversion. The server's
    // length counts its text bytes, so it can stand in for the size of other values without
    // reading them.
    if (FNeedReadBlob && IsUnicode()) Self.ReadBlob();
    if (FNeedReadBlob) return Self.LengthBlob();
    // A value that is not cached lives on the server.
    if (!FCached && IsInit() && FirstPiece() == nullptr) return Self.LengthBlob();
    return TBlob::GetSize();
}

int64_t TJexBlob::GetSizeAnsi() {
    if (!IsUnicode()) throw EAssertionFailed("GetSizeAnsi is for Unicode blob values only");
    if (FNeedReadBlob) ReadBlob();
    // Encoded to be counted, since a character may take more than one byte in a multi-byte code
    // page.
    return TEncoding::ANSI().GetByteCount(AsWideString());
}

int64_t TJexBlob::Read(int64_t Position, int64_t Count, void* Dest) const {
    if (Position < 0 || Count < 0) throw EArgumentOutOfRangeException(SInvalidBlobPosition);
    auto& Self = const_cast<TJexBlob&>(*this);
    // A value that is not cached and not marked for deferred reading reads straight
    // from the server: its pieces never hold it.
    if (!FCached && *FHandle == 0 && IsInit() && !FNeedReadBlob) Self.AllocBlob(true);
    // An uncached value without a handle at this point has no server blob or is marked for
    // deferred reading. Either way the pieces answer, after CheckValue has loaded them.
    if (FCached || *FHandle == 0) {
        Self.CheckValue();
        return TBlob::Read(Position, Count, Dest);
    }
    return Self.ReadDirect(Position, Count, Dest);
}

// Segmented blobs only run forward. To get from 5000 back to 3000 the blob is opened again and
// 3000 bytes are read and thrown away. Returns false if the blob ends before Position.
bool TJexBlob::MoveSegmentedTo(int64_t Position) {
    if (Position < FHandlePos) {
        CloseBlob();
        AllocBlob(true);
    }
    std::vector<char> Skipped;
    while (FHandlePos < Position) {
        const auto Ask =
            static_cast<uint16_t>(std::min<int64_t>(Position - FHandlePos, MaxSegmentBytes));
        Skipped.resize(Ask);
        uint16_t Length = 0;
        if (!GetSegment(Skipped.data(), Ask, Length)) return false;
    }
    return true;
}

int64_t TJexBlob::ReadDirect(int64_t Position, int64_t Count, void* Dest) {
    CheckDatabase();
    CheckTransaction();
    if (!IsInit()) return 0;
    auto* Out = static_cast<char*>(Dest);
    int64_t Done = 0;
    bool Eof = false;
    if (FStreamed) {
        Seek(Position);
    } else if (!MoveSegmentedTo(Position)) {
        Eof = true; // the position lies behind the end
    }
    // Bounded by MaxSegmentBytes so that Ask fits its 16 bits.
    const int64_t MaxAsk = std::min(GetPieceSize(), MaxSegmentBytes);
    while (!Eof && Done < Count) {
        const auto Ask = static_cast<uint16_t>(std::min(Count - Done, MaxAsk));
        uint16_t Length = 0;
        Eof = !GetSegment(Out + Done, Ask, Length);
        Done += Length;
    }
    // Only a read that met the end goes on to change the state. One that got exactly Count bytes
    // may stand at the end without knowing it and returns here.
    if (!Eof) return Done;
    // A streamed read that began further in leaves the value uncached.
    if (FStreamed && Position != 0) return Done;
    if (!FStreamed) CloseBlob();
    FCached = true;
    // The pieces do not hold what was read here: the cached value reads itself at its
    // next use.
    if (FirstPiece() == nullptr && FBlobLength > 0) FNeedReadBlob = true;
    return Done;
}

// Goes straight to the server only for an uncached value after PrepareBlob; otherwise the bytes
// are collected in the pieces until WriteBlob.
void TJexBlob::Write(int64_t Position, int64_t Count, const void* Source) {
    if (Position < 0 || Count < 0) throw EArgumentOutOfRangeException(SInvalidBlobPosition);
    FStreamIsNull = false;
    if (!FCached && !FForceCachedMode && FIsPrepared) {
        WriteDirect(Position, Count, Source);
        return;
    }
    if (FForceCachedMode || !FIsPrepared) {
        FCached = true;
        // Keeps the writes that follow in the pieces even if PrepareBlob is called in between, so
        // one value is not split between memory and server.
        FForceCachedMode = true;
    }
    // A write may cover just part of a deferred value, so the rest has to be loaded first.
    CheckValue();
    if (Position == TBlob::GetSize())
        AppendCached(Count, Source);
    else
        TBlob::Write(Position, Count, Source);
}

void TJexBlob::WriteDirect(int64_t Position, int64_t Count, const void* Source) {
    if (FStreamed)
        Seek(Position);
    else if (Position != FHandlePos)
        RaiseError(SCantWriteBlobPosition);
    const auto* Data = static_cast<const char*>(Source);
    for (int64_t Done = 0; Done < Count;) {
        const auto Len = static_cast<int32_t>(std::min<int64_t>(Count - Done, MaxSegmentBytes));
        WritePieceBlob(Len, Data + Done);
        Done += Len;
    }
}

// Appends at the end of the pieces: fills the last piece's free room, then adds pieces,
// so that a value written in chunks is copied once. A chunk longer than the piece size
// gets large pieces and one of the rest's length: a large value is then a few
// allocations, not thousands, and mostly reused ones.
void TJexBlob::AppendCached(int64_t Count, const void* Source) {
    const auto* Data = static_cast<const uint8_t*>(Source);
    PPieceHeader Last = LastPiece();
    if (Last != nullptr && Last->Used < Last->Size && Count > 0) {
        // If the last piece has used 4000 of 4096 bytes, a write of 200 puts 96 there and 104 into
        // a new piece.
        const auto Len = static_cast<int32_t>(std::min<int64_t>(Count, Last->Size - Last->Used));
        std::memcpy(static_cast<uint8_t*>(PieceData(Last)) + Last->Used, Data, size_t(Len));
        Last->Used += Len;
        Data += Len;
        Count -= Len;
    }
    const int32_t PieceSize = GetPieceSize();
    while (Count > 0) {
        const auto Len = static_cast<int32_t>(std::min<int64_t>(Count, LargePieceBytes));
        // Small tails get room to grow, so that many small writes share pieces.
        const int32_t Size = Len >= PieceSize ? Len : std::min(PieceSize, std::max(Len, 4096));
        PPieceHeader Piece = AllocPiece(Size);
        std::memcpy(PieceData(Piece), Data, size_t(Len));
        Piece->Used = Len;
        AppendPiece(Piece);
        Data += Len;
        Count -= Len;
    }
}

void TJexBlob::Truncate(int64_t NewSize) {
    // Cutting to nothing needs no old bytes, so a deferred value is forgotten instead of being
    // fetched just to be dropped.
    if (NewSize == 0)
        FNeedReadBlob = false;
    else
        CheckValue();
    TBlob::Truncate(NewSize);
    // A streamed value no longer matches its server blob.
    if (FStreamed) FreeBlob();
}

void TJexBlob::Clear(bool SetNull) {
    // Without this the next use would fetch the old value from the server again. The id and an
    // open handle stay as they are.
    FNeedReadBlob = false;
    if (SetNull) FStreamIsNull = true;
    TBlob::Clear();
}

} // namespace zemfa
