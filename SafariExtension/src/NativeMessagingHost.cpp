/*
 * Runs the message loop: one frame is read, parsed and handled, and its answers are written before
 * the next frame is read. A page object made for each message turns the handler's answers into
 * reply frames and remembers whether a write failed. Frames that cannot be read or parsed are
 * answered here with an error frame and never reach the handler. The loop returns at the end of
 * the input, after a truncated frame or after a failed write.
 */
#include "NativeMessagingHost.h"

#include "NativeMessagingStream.h"
#include "PageFrame.h"

namespace {

// The page of the current frame: its answers go out as reply frames at once.
class RelayedPage : public IExtensionPage {
public:
    // Holds a reference to the message, so the message must outlive this object; in the loop both
    // last for one pass.
    RelayedPage(int output, const PageFrame::PageMessage& message)
        : output_(output), message_(message) {}

    std::string Identifier() const override { return message_.pageIdentifier; }

    void DispatchMessageToScript(const std::string& name, const nlohmann::json& userInfo) override {
        const std::string reply = PageFrame::Reply(message_.page, name, userInfo);
        // The size is taken from the finished text, because the wrapping and the JSON escapes add
        // to the length of the result.
        if (reply.size() > NativeMessagingStream::kMaxFrameSize) {
            // The browser would drop the whole connection for it.
            write(PageFrame::Error({PageFrame::kReplyTooLarge, message_.page}));
        } else {
            write(reply);
        }
    }

    bool Failed() const { return failed_; }

private:
    void write(const std::string& body) {
        // After one failed write the later ones are skipped, so a handler that sends many rows
        // does not go on writing to a broken output.
        failed_ = failed_ || !NativeMessagingStream::WriteFrame(output_, body);
    }

    const int output_;
    const PageFrame::PageMessage& message_;
    bool failed_ = false;
};

const char* readError(NativeMessagingStream::ReadResult::Kind kind) {
    return kind == NativeMessagingStream::ReadResult::Kind::TooLarge ? PageFrame::kFrameTooLarge
                                                                     : PageFrame::kFrameTruncated;
}

} // namespace

void RunNativeMessagingHost(int input, int output, SafariExtensionHandler& handler) {
    using Kind = NativeMessagingStream::ReadResult::Kind;
    for (;;) {
        const NativeMessagingStream::ReadResult frame = NativeMessagingStream::ReadFrame(input);
        if (frame.kind == Kind::End) {
            return;
        }
        if (frame.kind != Kind::Frame) {
            // An oversized frame was skipped to its end, so the next header can be read. After a
            // truncated one there is nothing left to read, so the loop ends once the error is out.
            if (!NativeMessagingStream::WriteFrame(output,
                                                   PageFrame::Error({readError(frame.kind), {}})) ||
                frame.kind == Kind::Truncated) {
                return;
            }
            continue;
        }
        const auto parsed = PageFrame::Parse(frame.body);
        if (const auto* error = std::get_if<PageFrame::FrameError>(&parsed)) {
            if (!NativeMessagingStream::WriteFrame(output, PageFrame::Error(*error))) {
                return;
            }
            continue;
        }
        const auto& message = std::get<PageFrame::PageMessage>(parsed);
        RelayedPage page(output, message);
        // A message without userInfo reaches the handler as JSON null.
        handler.HandleMessage(message.name, page, message.userInfo.value_or(nullptr));
        if (page.Failed()) {
            return;
        }
    }
}
