#pragma once

// A trace that is cheap enough to leave on: each trace point is described once, and each pass
// through it leaves only its id and the time in a ring in memory.

#include <Kiv/core/Types.h>

#include <deque>
#include <string>
#include <vector>

namespace Vellix {

class TraceFile;

/// The process's trace; null, and so off, until a host sets it. Destroy one before setting
/// the next.
KIV_PUBLIC extern TraceFile* theTraceFile;

/// Keeps the latest records.
class KIV_PUBLIC RingBuf {
 public:
  struct Record {
    int msgId;
    /// On the steady clock.
    Kiv::U64 nanoseconds;
  };

  explicit RingBuf(std::size_t capacity) : capacity_(capacity) {}

  /// Opens a record, which counts once it is ended.
  void startMsg(TraceFile const* file, int msgId);
  void endMsg();

  /// Oldest first.
  std::deque<Record> const& records() const { return records_; }

 private:
  std::size_t capacity_;
  Record open_{};
  std::deque<Record> records_;
};

/// The descriptions of the trace points, and the ring. It serves one thread at a time.
class KIV_PUBLIC TraceFile : Kiv::NoCopy {
 public:
  struct Message {
    std::string path;
    int line;
    std::string text;
  };

  explicit TraceFile(std::size_t capacity = 4096) : ringBuf_(capacity) {}
  /// Switches tracing off if this is the process's trace, and has the trace points describe
  /// themselves again to the next one.
  ~TraceFile();

  RingBuf& ringBuf() { return ringBuf_; }
  /// Ids start at 1. Raises `std::out_of_range` for one that this file did not give.
  Message const& message(int msgId) const {
    return messages_.at(static_cast<std::size_t>(msgId - 1));
  }

  /// Learns where a trace point keeps its id, which must outlive the file.
  void msgIdArrIs(int* msgId) { keptIds_.push_back(msgId); }

 private:
  friend class MsgDesc;

  RingBuf ringBuf_;
  std::vector<Message> messages_;
  std::vector<int*> keptIds_;
};

/// Describes one trace point.
class KIV_PUBLIC MsgDesc {
 public:
  static constexpr std::size_t longestText = 255;

  MsgDesc(TraceFile* file, char const* path, int line);

  int msgId() const { return msgId_; }
  /// Appends to the text, as far as there is room.
  MsgDesc& operator<<(std::string_view text);
  void finish();

 private:
  TraceFile* file_;
  int msgId_;
  std::string text_;
};

}  // namespace Vellix
