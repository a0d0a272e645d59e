/*
 * Appends timed lines to one locked record file from two threads, the test's and the heartbeat's.
 * Lines pass through Write, which holds `mutex_` and stops for good at the first failure or once
 * the record has ended; End and Leave append the last line themselves. `wakeMutex_` guards only
 * the heartbeat's stop flag. The heartbeat must be joined before `mutex_` is taken to end the
 * record, as a beat under way needs that mutex to finish.
 */
#include "reset/RecordWriter.h"

#include <system_error>

namespace {

int64_t Count(std::chrono::nanoseconds span)
{
    return span.count();
}

std::chrono::nanoseconds SinceEpoch(std::chrono::steady_clock::time_point moment)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch());
}

} // namespace

RecordTime SystemRecordTime()
{
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const auto steady = std::chrono::steady_clock::now();
    return {Count(std::chrono::duration_cast<std::chrono::nanoseconds>(wall)), Count(SinceEpoch(steady))};
}

bool MakeRecordDirectory(const std::filesystem::path &directory, std::string &error)
{
    // From the root on, each part of the path that is not there yet.
    std::filesystem::path partial = directory.root_path();
    for (const std::filesystem::path &part : directory.relative_path()) {
        partial /= part;
        std::error_code failed;
        if (std::filesystem::is_directory(partial, failed))
            continue;
        // False without an error means another program made the directory since the test above,
        // which is just as good. Directories that were already there keep their permissions.
        if (!std::filesystem::create_directory(partial, failed) && failed) {
            error = "cannot make the directory " + partial.string() + ": " + failed.message();
            return false;
        }
        std::filesystem::permissions(partial, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, failed);
    }
    return true;
}

std::unique_ptr<ResetRecordWriter> ResetRecordWriter::Create(const std::filesystem::path &directory,
                                                             RecordHeader header, RecordClock clock,
                                                             Opening &opening, std::string &error)
{
    // Set first, so that the early returns below report Failed unless they say otherwise.
    opening = Opening::Failed;
    if (!MakeRecordDirectory(directory, error))
        return nullptr;
    const std::filesystem::path path = directory / RecordFileName(header.device);
    RecordFile file;
    switch (RecordFile::Create(path, file, error)) {
    case RecordFile::Opening::Opened: break;
    case RecordFile::Opening::Exists: opening = Opening::Pending; return nullptr;
    case RecordFile::Opening::InUse: opening = Opening::InUse; return nullptr;
    case RecordFile::Opening::Missing:
    case RecordFile::Opening::Failed: return nullptr;
    }
    header.created = clock();
    // A file without its full header is removed, or it would block the device's next test as
    // Pending. The removal's own error goes to `ignored`, so `error` still names the first cause.
    if (!file.Append(HeaderText(header), error)) {
        std::string ignored;
        file.Remove(ignored);
        return nullptr;
    }
    opening = Opening::Opened;
    return std::unique_ptr<ResetRecordWriter>(
        new ResetRecordWriter(std::move(file), path, std::move(header), std::move(clock)));
}

ResetRecordWriter::ResetRecordWriter(RecordFile file, std::filesystem::path path, RecordHeader header,
                                     RecordClock clock)
    : clock_(std::move(clock)), path_(std::move(path)), header_(std::move(header)), file_(std::move(file))
{}

ResetRecordWriter::~ResetRecordWriter()
{
    // The thread uses this object's members, so it must be gone before they are. End does nothing
    // if the record has already ended.
    StopHeartbeat();
    End("abandoned: the program ended the test without a restart");
}

void ResetRecordWriter::StartHeartbeat()
{
    if (heartbeat_.joinable())
        return;
    {
        // Cleared before the thread starts; left set by an earlier StopHeartbeat, it would end the
        // new loop before its first beat.
        std::lock_guard lock(wakeMutex_);
        stopping_ = false;
    }
    heartbeat_ = std::thread([this] { HeartbeatLoop(); });
}

void ResetRecordWriter::StopHeartbeat()
{
    {
        // Set under the mutex so that the loop cannot miss the wake-up between its test and its
        // sleep. The lock is released before the join, since the loop needs it to leave.
        std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (heartbeat_.joinable())
        heartbeat_.join();
}

void ResetRecordWriter::HeartbeatLoop()
{
    const auto period = header_.heartbeat;
    auto due = std::chrono::steady_clock::now() + period;
    std::unique_lock lock(wakeMutex_);
    while (!wake_.wait_until(lock, due, [this] { return stopping_; })) {
        // Released during the beat, so a slow disk write does not hold up StopHeartbeat's setting
        // of the flag. With a 100 ms period, a beat due at 100 and done by 130 is followed by one
        // at 200; done at 250, by one at once.
        lock.unlock();
        Beat(SinceEpoch(due));
        lock.lock();
        // On the beat; one that fell behind is not made up for.
        due = std::max(due + period, std::chrono::steady_clock::now());
    }
}

void ResetRecordWriter::Write(const std::string &line)
{
    std::lock_guard lock(mutex_);
    // After a failure later lines are dropped, so none follows a gap, and the first error is the
    // one kept.
    if (ended_ || failure_)
        return;
    std::string error;
    if (!file_.Append(line, error))
        failure_ = error;
}

void ResetRecordWriter::Starting()
{
    Write(StartingLine(clock_()));
}

void ResetRecordWriter::Started()
{
    Write(StartedLine(clock_()));
}

void ResetRecordWriter::Armed(double timeoutMs)
{
    Write(ArmedLine(timeoutMs, clock_()));
}

void ResetRecordWriter::Pet(uint32_t number, std::chrono::nanoseconds begin, std::chrono::nanoseconds end)
{
    Write(PetLine({number, clock_().wallNs, Count(begin), Count(end)}));
}

void ResetRecordWriter::Beat(std::chrono::nanoseconds due)
{
    // The line carries the slack of earlier beats, as its own delay is known only once it is on
    // the disk. Due at 1,000 ms and written by 1,012, a beat raises the slack to 12 ms, which the
    // next line shows. The lock is dropped in between because Write takes the same mutex.
    std::chrono::nanoseconds slack;
    {
        std::lock_guard lock(mutex_);
        slack = slack_;
    }
    Write(BeatLine(clock_(), slack));
    const auto late = std::chrono::nanoseconds(clock_().steadyNs) - due;
    std::lock_guard lock(mutex_);
    slack_ = std::max(slack_, late);
}

std::optional<std::string> ResetRecordWriter::End(std::string_view reason)
{
    StopHeartbeat();
    std::lock_guard lock(mutex_);
    if (ended_)
        return std::nullopt;
    ended_ = true;
    // The mark first: should the deletion fail, the record still says that
    // no verdict is to be made from it.
    std::string markError;
    const bool marked = file_.Append(EndLine(clock_(), reason), markError);
    std::string removeError;
    if (file_.Remove(removeError))
        return std::nullopt;
    // Reached only when the deletion failed; a failed mark matters just then, as the record is
    // still there.
    return marked ? removeError : removeError + "; " + markError;
}

std::optional<std::string> ResetRecordWriter::Leave(std::string_view reason)
{
    StopHeartbeat();
    std::lock_guard lock(mutex_);
    if (ended_)
        return std::nullopt;
    ended_ = true;
    std::string error;
    const bool marked = file_.Append(EndLine(clock_(), reason), error);
    // Gives up the lock but keeps the file, so that a later reader can open it.
    file_.Close();
    if (marked)
        return std::nullopt;
    return error;
}

bool ResetRecordWriter::Ended() const
{
    std::lock_guard lock(mutex_);
    return ended_;
}

std::optional<std::string> ResetRecordWriter::Failure() const
{
    std::lock_guard lock(mutex_);
    return failure_;
}
