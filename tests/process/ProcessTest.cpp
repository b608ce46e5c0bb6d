// Links between real processes. The 32-bit build runs these against a 64-bit peer.

#include <gmock/gmock.h>
#include <sys/wait.h>

#include <csignal>

#include "process/Channel.h"
#include "process/Forest.h"
#include "support/Wire.h"

namespace Testing {
namespace {

using testing::HasSubstr;

/// A running `link_peer`, and this process's end of a link to it.
class Peer {
 public:
  Peer(char const* role, unsigned changes) {
    std::string const count = std::to_string(changes);
    process_ = fork();
    if (process_ < 0) throw std::system_error(errno, std::generic_category());
    if (process_ == 0) {
      dup2(channel_.far, STDIN_FILENO);
      execl(QOS_LINK_PEER, QOS_LINK_PEER, role, count.c_str(), nullptr);
      perror(QOS_LINK_PEER);
      _exit(1);
    }
    Channel::hangUp(channel_.far);
  }

  ~Peer() {
    if (process_) signal(SIGKILL);
  }

  Kiv::Link& link() { return link_; }

  /// Returns when the process has stopped or died.
  void signal(int number) {
    kill(process_, number);
    wait();
  }

  /// Hangs up, and tells whether the peer ends content.
  bool finish() {
    shutdown(channel_.near, SHUT_WR);
    return wait() == 0;
  }

 private:
  int wait() {
    int status = -1;
    waitpid(process_, &status, WUNTRACED);
    if (!WIFSTOPPED(status)) process_ = 0;
    return status;
  }

  Channel channel_;
  Kiv::Link link_{channel_.near, "the peer"};
  pid_t process_ = 0;
};

TEST(Processes, EveryRootMeansTheSameInBothDirections) {
  constexpr unsigned changes = 5000;
  Peer checker("check", changes);
  Forest source;
  source.publishOn(checker.link());
  for (unsigned done = 0; done < changes && checker.link().service(); ++done) source.change(1);
  EXPECT_TRUE(sendAll(checker.link())) << checker.link().error();
  EXPECT_TRUE(checker.finish());

  Peer writer("write", changes);
  Forest const mirror;
  mirror.mirrorOn(writer.link());
  serveToTheEnd(writer.link());
  EXPECT_EQ(mirror.differenceFrom(source), "") << writer.link().error();
  EXPECT_TRUE(writer.finish());
}

TEST(Processes, AWriterOutlivesAKilledMirrorAndANewOneConverges) {
  constexpr unsigned changes = 300;
  Forest source(changes);
  Peer victim("check", 0);
  source.publishOn(victim.link());
  ASSERT_TRUE(sendAll(victim.link()));

  victim.signal(SIGSTOP);
  source.change(changes);
  ASSERT_TRUE(victim.link().service());
  ASSERT_FALSE(victim.link().quiet());
  victim.signal(SIGKILL);
  source.change(changes);
  EXPECT_FALSE(victim.link().service());
  EXPECT_THAT(victim.link().error().c_str(), HasSubstr("the peer"));
  EXPECT_EQ(source.notifieeCount(), 0U);

  source.change(changes);
  Peer successor("check", 4 * changes);
  source.publishOn(successor.link());
  EXPECT_TRUE(sendAll(successor.link())) << successor.link().error();
  EXPECT_TRUE(successor.finish());
}

TEST(Processes, AMirrorKeepsItsStateWhenItsWriterIsKilledAndFollowsANewOne) {
  Forest const mirror;
  Peer victim("write", std::numeric_limits<unsigned>::max());
  Kiv::Link& link = victim.link();
  mirror.mirrorOn(link);
  while (link.demuxer().received() < 3000) ASSERT_TRUE(serve(link)) << link.error();
  victim.signal(SIGKILL);

  // The last bytes are handed over here, so that the state can be copied before the link ends.
  char bytes[4096];
  for (long count = 0; (count = read(link.descriptor(), bytes, sizeof bytes)) > 0;) {
    link.receive({bytes, static_cast<std::size_t>(count)});
  }
  Forest const lastState;
  {
    Kiv::Endpoint from("copy");
    Kiv::Endpoint to("mirror");
    mirror.publishOn(from);
    lastState.mirrorOn(to);
    while (Wire::carry(from, to, Wire::all) > 0) {
    }
  }
  EXPECT_FALSE(link.service());
  // The writer may have died in the middle of a record, which the error then names.
  EXPECT_THAT(link.error().view(), testing::StartsWith("the peer closed the connection"));
  EXPECT_EQ(mirror.differenceFrom(lastState), "");
  EXPECT_EQ(mirror.notifieeCount(), 0U);

  Peer successor("write", 100);
  Forest const expected(100);
  ASSERT_NE(mirror.differenceFrom(expected), "");
  mirror.mirrorOn(successor.link());
  serveToTheEnd(successor.link());
  EXPECT_EQ(mirror.differenceFrom(expected), "") << successor.link().error();
}

}  // namespace
}  // namespace Testing
