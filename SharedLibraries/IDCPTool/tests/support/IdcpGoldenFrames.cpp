/*
 * Spells out the reference frames, the binary ones as literal bytes and the REST ones through
 * RestLikeFrame. In each binary frame the length field counts everything after the two-byte
 * protocol type, so a changed body needs a new length by hand. CORPUS then pairs the address of
 * each frame with a file name. Initialisation runs from top to bottom, so the shared pieces must
 * stay above the frames that copy them.
 */
#include "support/IdcpGoldenFrames.h"

namespace {

const Bytes RESERVED(6, 0x00);
const Bytes TCPT_1{'T', 'C', 'P', 'T', 0x00, 0x01};
const Bytes REST_1_0{'R', 'E', 'S', 'T', 0x01, 0x00};
const Bytes REST_1_5{'R', 'E', 'S', 'T', 0x01, 0x05};

} // namespace

namespace GoldenFrames {

// Each inner brace list becomes one Bytes piece for Concat. The length 0x20 is 32: 16 header bytes
// after the protocol type, 4 for the count and two entries of 6.
const Bytes PROXY_HELLO = Concat({{0x00, 0x00},
                                  {0x00, 0x01},
                                  {0x00, 0x00, 0x04, 0x00},
                                  {0x00, 0x00, 0x00, 0x20},
                                  RESERVED,
                                  {0x00, 0x00, 0x00, 0x02},
                                  TCPT_1,
                                  REST_1_0});
// 0x1A is 26: 16 header bytes, then fields of 2, 4 and 4 bytes with no data behind them.
const Bytes BYE_NORMAL = Concat({{0x00, 0x00},
                                 {0x00, 0x01},
                                 {0x00, 0x00, 0x04, 0x02},
                                 {0x00, 0x00, 0x00, 0x1A},
                                 RESERVED,
                                 {0x00, 0x00},
                                 {0x00, 0x00, 0x00, 0x00},
                                 {0x00, 0x00, 0x00, 0x00}});
// 256 sits in the four-byte field as 00 00 01 00, which a reader with the wrong byte order would
// take for 65536. The two-byte field before it is 1, where BYE_NORMAL has 0.
const Bytes BYE_REASON_256 = Concat({{0x00, 0x00},
                                     {0x00, 0x01},
                                     {0x00, 0x00, 0x04, 0x02},
                                     {0x00, 0x00, 0x00, 0x1A},
                                     RESERVED,
                                     {0x00, 0x01},
                                     {0x00, 0x00, 0x01, 0x00},
                                     {0x00, 0x00, 0x00, 0x00}});
// The last four-byte field gives the number of data bytes, 3, and the length grows by as much,
// from 26 to 29 (0x1D).
const Bytes BYE_WITH_DATA = Concat({{0x00, 0x00},
                                    {0x00, 0x01},
                                    {0x00, 0x00, 0x04, 0x02},
                                    {0x00, 0x00, 0x00, 0x1D},
                                    RESERVED,
                                    {0x00, 0x00},
                                    {0x00, 0x00, 0x00, 0x00},
                                    {0x00, 0x00, 0x00, 0x03},
                                    {'a', 'b', 'c'}});
// Differs from PROXY_HELLO in two bytes: the command type ends in 01 instead of 00, and the REST
// entry in 05 instead of 00.
const Bytes DEVICE_HELLO = Concat({{0x00, 0x00},
                                   {0x00, 0x01},
                                   {0x00, 0x00, 0x04, 0x01},
                                   {0x00, 0x00, 0x00, 0x20},
                                   RESERVED,
                                   {0x00, 0x00, 0x00, 0x02},
                                   TCPT_1,
                                   REST_1_5});
// The unknown entry stands between the two known ones, so a reader has to step over its six bytes
// to find REST. The count rises to 3 and the length to 38 (0x26).
const Bytes DEVICE_HELLO_UNKNOWN_TAG = Concat({{0x00, 0x00},
                                               {0x00, 0x01},
                                               {0x00, 0x00, 0x04, 0x01},
                                               {0x00, 0x00, 0x00, 0x26},
                                               RESERVED,
                                               {0x00, 0x00, 0x00, 0x03},
                                               TCPT_1,
                                               {'A', 'B', 'C', 'D', 0x00, 0x01},
                                               REST_1_0});
// The length is still right for two entries; the count alone disagrees. Only 12 bytes follow it,
// where 4294967295 entries would need six bytes each, so storage sized from the count would be
// enormous.
const Bytes DEVICE_HELLO_COUNT_FFFFFFFF = Concat({{0x00, 0x00},
                                                  {0x00, 0x01},
                                                  {0x00, 0x00, 0x04, 0x01},
                                                  {0x00, 0x00, 0x00, 0x20},
                                                  RESERVED,
                                                  {0xFF, 0xFF, 0xFF, 0xFF},
                                                  TCPT_1,
                                                  REST_1_5});
// After the 18 header bytes come the value 7, the data length 2 and the bytes 0x41 0x42. That
// makes 28 bytes, hence 26 (0x1A) in the length field.
const Bytes TCPT_SEND_DATA = Concat({{0x00, 0x01},
                                     {0x00, 0x01, 0x00, 0x00, 0x05, 0x03, 0x00, 0x00, 0x00, 0x1A},
                                     RESERVED,
                                     {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x41, 0x42}});
// The value 5 and ten zero bytes follow the header, so the length field is 16 + 14 = 30 (0x1E).
const Bytes TCPT_NOTIFY =
    Concat({{0x00, 0x01},
            {0x00, 0x01, 0x00, 0x00, 0x05, 0x04, 0x00, 0x00, 0x00, 0x1E},
            RESERVED,
            {0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}});
// The blank line ends the headers and the four bytes after it are the body; RestLikeFrame counts
// all 76 characters.
const Bytes REST_START_TASK_REQUEST = RestLikeFrame(
    1, "POST /task/start REST/1.0\r\nContent-type: application/x-qzn-dstartup2\r\n\r\ntask");
const Bytes REST_CANCEL_TASK_REQUEST =
    RestLikeFrame(2, "POST /task/cancel REST/1.0\r\nContent-type: application/json\r\n\r\n");
// Carries the identifier of REST_START_TASK_REQUEST, which ties the answer to that request.
const Bytes REST_START_TASK_RESPONSE =
    RestLikeFrame(1, "REST/1.0 200 OK\r\nContent-type: application/json\r\n\r\n"
                     "{\"resultCode\":\"0\",\"message\":\"\"}");
// The numbers are quoted strings, -1 included, and some keys contain spaces.
const Bytes REST_PROGRESS_NOTIFICATION =
    RestLikeFrame(0, "POST /task/progress REST/1.0\r\nContent-type: application/json\r\n\r\n"
                     "{\"name\":\"photo\",\"status\":\"0\",\"status text\":\"\",\"percent\":\"50\","
                     "\"total size\":\"1024\",\"estimated time\":\"-1\"}");

// Holds pointers to the frames, not copies, so the bytes may be read only once this file's
// constants are initialised, not from another file's static initialiser.
const std::vector<CorpusEntry> CORPUS{
    {"idbp-proxy-hello.bin", &PROXY_HELLO},
    {"idbp-bye-normal.bin", &BYE_NORMAL},
    {"idbp-bye-reason-256.bin", &BYE_REASON_256},
    {"idbp-bye-with-data.bin", &BYE_WITH_DATA},
    {"idbp-device-hello.bin", &DEVICE_HELLO},
    {"idbp-device-hello-unknown-tag.bin", &DEVICE_HELLO_UNKNOWN_TAG},
    {"idbp-device-hello-count-ffffffff.bin", &DEVICE_HELLO_COUNT_FFFFFFFF},
    {"tcpt-send-data.bin", &TCPT_SEND_DATA},
    {"tcpt-notify.bin", &TCPT_NOTIFY},
    {"rest-start-task-request.bin", &REST_START_TASK_REQUEST},
    {"rest-cancel-task-request.bin", &REST_CANCEL_TASK_REQUEST},
    {"rest-start-task-response.bin", &REST_START_TASK_RESPONSE},
    {"rest-progress-notification.bin", &REST_PROGRESS_NOTIFICATION},
};

} // namespace GoldenFrames
