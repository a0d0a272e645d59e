// Fuzzes the reader of the reset test's records, which come from a file on
// disk: any bytes either read as a record or give a reason, never a crash; a
// record's header written again reads back the same; the verdict made from
// any record that reads is one of its four outcomes.
#include "cards/DeviceStatus.h"
#include "fuzz/FuzzCheck.h"
#include "reset/ResetRecord.h"
#include "reset/ResetVerdict.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const RecordReading reading = ParseRecord(text);
    if (!reading.record) {
        FUZZ_CHECK(reading.problem != RecordProblem::None && !reading.message.empty(), double(size), text);
        return 0;
    }
    const ResetRecord &record = *reading.record;
    FUZZ_CHECK(reading.problem == RecordProblem::None, double(size), text);
    FUZZ_CHECK(record.header.timeoutMs > 0.0 && !record.header.device.empty(), record.header.timeoutMs, text);

    const RecordReading again = ParseRecord(HeaderText(record.header));
    FUZZ_CHECK(again.record && again.record->header == record.header, double(size),
               HeaderText(record.header));

    for (const uint32_t cell : {0u, kCellBootCardReset}) {
        const ResetVerdict verdict = JudgeReset(record, {"another boot", 0}, {record.header.card, cell, {}});
        FUZZ_CHECK(verdict.outcome == ResetOutcome::NoResult || verdict.span, double(verdict.outcome), text);
    }
    return 0;
}
