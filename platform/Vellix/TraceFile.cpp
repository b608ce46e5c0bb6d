/*
 * Keeps the latest passes through the trace points in a bounded ring, and one description of each
 * point under the id that its records carry.
 */
#include <Vellix/TraceFile.h>

#include <chrono>

namespace Vellix {

constinit TraceFile* theTraceFile = nullptr;

void RingBuf::startMsg(TraceFile const*, int msgId) {
  std::chrono::nanoseconds const now = std::chrono::steady_clock::now().time_since_epoch();
  open_ = {msgId, static_cast<Kiv::U64>(now.count())};
}

void RingBuf::endMsg() {
  records_.push_back(open_);
  if (records_.size() > capacity_) records_.pop_front();
}

TraceFile::~TraceFile() {
  if (theTraceFile == this) theTraceFile = nullptr;
  // Ids start at 1, so 0 stands for a point not yet described.
  for (int* const msgId : keptIds_) *msgId = 0;
}

MsgDesc::MsgDesc(TraceFile* file, char const* path, int line)
    : file_(file), msgId_(static_cast<int>(file->messages_.size()) + 1) {
  file->messages_.push_back({path, line, {}});
}

MsgDesc& MsgDesc::operator<<(std::string_view text) {
  // The text never exceeds `longestText`, so the subtraction cannot wrap: with 250 characters
  // held, 5 more fit.
  text_ += text.substr(0, longestText - text_.size());
  return *this;
}

void MsgDesc::finish() { file_->messages_[msgId_ - 1].text = std::move(text_); }

}  // namespace Vellix
