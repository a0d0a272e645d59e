// The system-independent part of RecordFile: moving one, which only passes
// the handle on.
#include "reset/RecordFile.h"

RecordFile::RecordFile(RecordFile &&other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), marked_(other.marked_)
{
    other.handle_ = kNone;
    other.marked_ = false;
}

RecordFile &RecordFile::operator=(RecordFile &&other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        marked_ = other.marked_;
        other.handle_ = kNone;
        other.marked_ = false;
    }
    return *this;
}
