#pragma once

#include "IOUserClient.h"
#include "QUORDeviceType03Interface.h"
#include "RYXDeviceType00.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class StagingBufferTable;

// The user client of the pass-through driver: through its method table a process opens the
// driver for itself, fills and reads kernel staging buffers named by handles, and has SCSI
// commands run on the camera. Methods of one client may run on several threads at once.
class com_quor_driver_dodudaDeviceInfo00UserClient : public IOUserClient {
public:
    static const OSMetaClass gMetaClass;
    static const IOExternalMethodDispatch sMethods[kQUORNumberOfMethods];
    // A caller cannot make the kernel hold more than this many staging buffers per client,
    // nor one larger than this.
    static constexpr std::size_t kMaxStagingBuffers = 16;
    static constexpr IOByteCount kMaxStagingBufferSize = 1024 * 1024;

    com_quor_driver_dodudaDeviceInfo00UserClient();
    ~com_quor_driver_dodudaDeviceInfo00UserClient() override;

    const OSMetaClass* getMetaClass() const override { return &gMetaClass; }

    // Only on the pass-through driver.
    bool start(IOService* provider) override;
    bool didTerminate(IOService* provider, IOOptionBits options, bool* defer) override;
    IOReturn clientClose() override;
    IOReturn externalMethod(std::uint32_t selector, IOExternalMethodArguments* arguments,
                            const IOExternalMethodDispatch* dispatch, OSObject* target,
                            void* reference) override;

    virtual IOReturn closeUserClient();
    virtual IOReturn openUserClient();
    virtual IOReturn execSCSI(const SCSI_COMMAND_DESC* in, SCSI_COMMAND_DATA* out);
    virtual IOReturn execSCSI(const SCSI_COMMAND_DESC2* in, SCSI_COMMAND_DATA2* out);
    virtual IOReturn execSCSI(const SCSI_COMMAND_DESC_EPO* in, _SCSI_COMMAND_DATA_EPO* out);
    virtual IOReturn execSendData(const SCSI_COMMAND_DESC_SENDDATA* in);
    virtual IOReturn execSendData(const tagSCSI_COMMAND_DESC_SENDDATA2* in);
    virtual IOReturn prepareMemoryBlock(const SCSI_MEMORY_BLOCK* in, SCSI_COMMAND_DATA* out);
    virtual IOReturn fillData(const SCSI_FILL_DATA* in, SCSI_COMMAND_DATA* out);
    virtual IOReturn ExecScsiVexa(const DATAS_APP_TO_KERNEL* in, DATAS_KERNEL_TO_APP* out);
    virtual IOReturn PrepareMemoryBlockVexa(std::uint32_t capacity, DATAS_BUFFER_DATA* out);
    virtual IOReturn FillDataA2K(DATAS_BUFFER_DATA* block);
    virtual IOReturn FillDataK2A(DATAS_BUFFER_DATA* block);

private:
    static IOReturn sOpenUserClient(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sCloseUserClient(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sExecSCSI_OldCompatible(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sExecSendData(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sPrepareMemoryBlock(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sFillData(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sSendMemoryBlock(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sExecSCSI_RegisterMac(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sExecSendData2(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sExecSCSIEPO(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sSendMemoryBlockEPO(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sExecScsiVexa(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sPrepareMemoryBlockVexa(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sFillDataA2K(OSObject* target, void*, IOExternalMethodArguments*);
    static IOReturn sFillDataK2A(OSObject* target, void*, IOExternalMethodArguments*);

    // kIOReturnNotAttached without the driver, kIOReturnNotOpen unless this client holds it.
    IOReturn checkProviderOpen() const;
    // Runs a command with a kernel buffer of the given size holding the given bytes first.
    IOReturn runWithKernelBuffer(const command_descriptor& descriptor, const void* head,
                                 std::size_t headSize, std::size_t bufferSize,
                                 void* copyBack = nullptr, std::size_t copyBackSize = 0);
    void closeAndReleaseBuffers();

    std::shared_ptr<com_quor_driver_dodudaDeviceInfo00> provider_;
    const std::unique_ptr<StagingBufferTable> buffers_;
};
