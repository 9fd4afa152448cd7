// The value object of a BLOB column, parameter or output parameter: the framework's
// blob with the server's blob id, the client library's handle of an open blob and the
// blob parameter block. It reads a server blob into its pieces (cached) or straight
// through the open handle (not cached, optionally a stream blob with seeking), and
// writes its value back as a new server blob.
#pragma once

#include "client/GDS.h"
#include "framework/MemData.h"
#include "framework/ZrLinks.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <memory>

namespace zemfa {

class TGDSConnection;
class TGDSTransaction;

// Blob parameter block items.
inline constexpr uint8_t isc_bpb_version1 = 1;
inline constexpr uint8_t isc_bpb_source_type = 1;
inline constexpr uint8_t isc_bpb_target_type = 2;
inline constexpr uint8_t isc_bpb_type = 3;
inline constexpr uint8_t isc_bpb_source_interp = 4;
inline constexpr uint8_t isc_bpb_target_interp = 5;
inline constexpr uint8_t isc_bpb_type_segmented = 0;
inline constexpr uint8_t isc_bpb_type_stream = 1;

// Blob information items.
inline constexpr char isc_info_blob_num_segments = 4;
inline constexpr char isc_info_blob_max_segment = 5;
inline constexpr char isc_info_blob_total_length = 6;
inline constexpr char isc_info_blob_type = 7;

// Second status entries of isc_get_segment that are not errors.
inline constexpr ISC_STATUS isc_segment = 335544366;
inline constexpr ISC_STATUS isc_segstr_eof = 335544367;

// isc_seek_blob modes.
inline constexpr short blb_seek_from_head = 0;

// The longest segment one isc_put_segment / isc_get_segment call moves.
inline constexpr int32_t MaxSegmentBytes = 65535;

// Argument: bytes of the value.
inline constexpr const char* SOddUnicodeBlobSize =
    "A UTF-16 blob value of %d bytes cannot be written: it ends in half a character";
inline constexpr const char* SCantWriteBlobPosition =
    "A segmented blob is written in order: the write position must be its current end";

class TJexBlob : public TCompressedBlob, public TZrLinkHolder {
public:
    // A value on the given database and transaction handles (not Unicode).
    TJexBlob(isc_db_handle DbHandle, isc_tr_handle TrHandle);
    // Either may be null (a blob not bound to a database yet); the handle cells are then
    // set later.
    TJexBlob(TGDSConnection* Connection, TGDSTransaction* Transaction, bool IsUnicode = false);

    // ---- Properties ----
    TGDS* GetGDS() const;
    int64_t GetID() const;
    // Forgets the server blob first (closes an open handle).
    void SetID(int64_t Value);
    // The id cell, which the client library reads and writes (parameter buffers).
    ISC_QUAD* GetIDPtr() const { return FID.get(); }
    isc_blob_handle GetHandle() const { return *FHandle; }
    // Forgets the server blob first; a handle given from outside is not closed here.
    void SetHandle(isc_blob_handle Value);
    isc_db_handle GetDbHandle() const { return *FDbHandle; }
    void SetDbHandle(isc_db_handle Value) { *FDbHandle = Value; }
    isc_tr_handle GetTrHandle() const { return *FTrHandle; }
    void SetTrHandle(isc_tr_handle Value) { *FTrHandle = Value; }
    TGDSConnection* GetConnection() const { return FConnection; }
    void SetConnection(TGDSConnection* Value);
    TGDSTransaction* GetTransaction() const { return FTransaction; }
    void SetTransaction(TGDSTransaction* Value);
    int32_t GetSubType() const { return FSubType; }
    void SetSubType(int32_t Value);
    int32_t GetCharsetID() const { return FCharsetID; }
    void SetCharsetID(int32_t Value);
    int32_t GetConversionSubType() const { return FConversionSubType; }
    void SetConversionSubType(int32_t Value);
    int32_t GetConversionCharsetID() const { return FConversionCharsetID; }
    void SetConversionCharsetID(int32_t Value);
    uint32_t GetNumSegments() const { return FNumSegments; }
    uint16_t GetMaxSegmentSize() const { return FMaxSegmentSize; }
    bool GetStreamed() const { return FStreamed; }
    // Switching off while a blob is open raises.
    void SetStreamed(bool Value);
    bool GetCached() const { return FCached; }
    // Switching on reads the whole server value (when there is one); switching off while
    // the value holds data raises.
    void SetCached(bool Value);
    bool GetForceEncodeToUtf8() const { return FForceEncodeToUtf8; }
    void SetForceEncodeToUtf8(bool Value);
    // Set by a fetch: the value is read from the server at its first use.
    bool GetNeedReadBlob() const { return FNeedReadBlob; }
    void SetNeedReadBlob(bool Value) { FNeedReadBlob = Value; }
    // The value counts as null until something is written into it.
    bool GetStreamIsNull() const { return FStreamIsNull; }
    bool GetIsPrepared() const { return FIsPrepared; }
    bool GetForceCachedMode() const { return FForceCachedMode; }
    // Total length on the server (from the blob information); after a write, the size.
    uint32_t GetBlobLength() const { return FBlobLength; }
    // The blob parameter block of the last build (FBPBLength bytes in use).
    const TBytes& GetBPB() const { return FBPB; }
    int32_t GetBPBLength() const { return FBPBLength; }

    // ---- Server blob ----
    // The id cell is non-zero.
    bool IsInit() const { return GetID() != 0; }
    void CheckDatabase();
    void CheckTransaction();
    void CheckInfo();
    // The server length (opening the blob to read its information); 0 without an id.
    int64_t LengthBlob();
    // Opens (ForRead) or creates the server blob; reads the information when reading.
    void AllocBlob(bool ForRead);
    // Closes any open blob and creates a new server blob for direct writes.
    void PrepareBlob();
    // Writes Count bytes to the open blob, as several segments when it is longer than one.
    void WritePieceBlob(int32_t Count, const void* Buffer);
    // A close that fails still leaves no handle: the blob is given up and the error
    // raised.
    void CloseBlob();
    // Closes the blob and forgets the server id; the pieces stay.
    void FreeBlob();
    void Disconnect() { FreeBlob(); }
    // Reads the whole server value into the pieces.
    void ReadBlob();
    // Writes the whole value as a new server blob; the id cell then holds its id.
    void WriteBlob();
    // Reads the value when a fetch marked it as not read yet.
    void CheckValue();

    // ---- Value ----
    int64_t GetSize() const override;
    // Bytes of a Unicode value as 8-bit text; an assertion fails for other values.
    int64_t GetSizeAnsi();
    int64_t Read(int64_t Position, int64_t Count, void* Dest) const override;
    void Write(int64_t Position, int64_t Count, const void* Source) override;
    void Truncate(int64_t NewSize) override;
    void Clear() override { Clear(false); }
    void Clear(bool SetNull);
    int32_t CharSize() const { return IsUnicode() ? 2 : 1; }
    // A new value on the same connection and transaction with the same settings and
    // data; the caller holds its one reference.
    TJexBlob* CreateClone();

    // Raises the server's error for a status of 1 or more.
    void Check(ISC_STATUS Status);
    ISC_STATUS* StatusVector() const { return FStatusVector.get(); }

    // Grows Size to the next multiple of 128 above Needed when Size is smaller.
    static void CheckBPBSize(int32_t Needed, int32_t& Size);

    // The connection or transaction goes: an open blob is closed while it still can
    // be, and the value keeps its pieces.
    void LinkGone(TZrLink& Link) noexcept override;

protected:
    ~TJexBlob() override;

private:
    struct TFreeHGlobal {
        void operator()(void* Block) const;
    };
    template <class T> using TCell = std::unique_ptr<T, TFreeHGlobal>;

    void Init(isc_db_handle DbHandle, isc_tr_handle TrHandle);
    void CreateBPB();
    void GetBlobInfo();
    void ParseBlobInfo(const char* Buffer, int32_t Size);
    void Seek(int64_t Position);
    // One isc_get_segment of at most Size bytes into Dest; false at the end of the blob.
    bool GetSegment(char* Dest, uint16_t Size, uint16_t& Length);
    void FillPiece(PPieceHeader Piece, bool& Eof);
    int64_t ReadDirect(int64_t Position, int64_t Count, void* Dest);
    // Skips forward to Position on a segmented blob, reopening it to go back; false when
    // the blob ends first.
    bool MoveSegmentedTo(int64_t Position);
    void WriteDirect(int64_t Position, int64_t Count, const void* Source);
    void AppendCached(int64_t Count, const void* Source);
    void WriteUnicodeValue();
    void CloseQuietly() noexcept;
    // Forgets the open handle without a client call.
    void DropHandle() noexcept;

    TCell<ISC_QUAD> FID;
    TCell<isc_blob_handle> FHandle;
    TCell<ISC_STATUS> FStatusVector;
    TCell<isc_db_handle> FDbHandle;
    TCell<isc_tr_handle> FTrHandle;
    TGDSConnection* FConnection = nullptr;
    TGDSTransaction* FTransaction = nullptr;
    TZrLink FConnectionLink{*this};
    TZrLink FTransactionLink{*this};
    bool FDbHandleChecked = false;
    bool FTrHandleChecked = false;
    bool FInfoReaded = false;
    uint32_t FBlobLength = 0;
    uint32_t FNumSegments = 0;
    uint16_t FMaxSegmentSize = 0;
    bool FNativeHandle = false;
    TBytes FBPB;
    int32_t FBPBLength = 0;
    bool FParamsChanged = true;
    bool FCached = true;
    bool FStreamed = false;
    bool FIsPrepared = false;
    bool FStreamIsNull = true;
    bool FForceCachedMode = false;
    bool FSubTypeChanged = false;
    bool FConversionSubTypeChanged = false;
    int32_t FSubType = 0;
    int32_t FCharsetID = -1;
    int32_t FConversionSubType = 0;
    int32_t FConversionCharsetID = -1;
    bool FForceEncodeToUtf8 = false;
    bool FNeedReadBlob = false;
    // Bytes moved through the open handle since it was opened or created: where the
    // next segment of a segmented blob starts.
    int64_t FHandlePos = 0;
};

} // namespace zemfa
