// Posted tool messages: queued from any thread, delivered first in first out on the
// user-interface thread through the library window, never inside the post call.
// Invariant: once closed, the queue stays empty and refuses every post.
#pragma once

#include "kezcore_contract.h"

#include <array>
#include <cstdint>

namespace kezcore {

struct PostedMessage {
    int kind;
    int id;
    int message;
    std::array<intptr_t, kMaxToolArgs> args;
};

// Queues a message and wakes the library window; false when refused.
bool QueuePost(const PostedMessage& message);
// Delivers the messages that were queued when the call began (user-interface thread).
void DeliverPosts();
// Refuses every later post and drops the pending ones (shutdown step 187).
void ClosePosts();
// Accepts posts again (a new run in the same process, for tests).
void ReopenPosts();
size_t PendingPosts();

} // namespace kezcore
