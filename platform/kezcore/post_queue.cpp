/*
 * Carries messages from any thread to Router().Send on the library window's thread. QueuePost
 * appends under the lock and posts a wake-up, which the window answers with DeliverPosts. One
 * mutex guards the queue and the closed flag together, so no message can slip in after ClosePosts
 * has emptied the queue.
 */
#include "post_queue.h"

#include "library_window.h"
#include "tool_router.h"

#include <deque>
#include <mutex>

namespace kezcore {
namespace {

struct PostState {
    std::mutex lock;
    std::deque<PostedMessage> queue;
    bool closed = false;
};

PostState& State() {
    static PostState* state = new PostState; // lives until the process ends
    return *state;
}

} // namespace

bool QueuePost(const PostedMessage& message) {
    HWND window = LibraryWindow();
    if (window == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> hold(State().lock);
        if (State().closed)
            return false;
        State().queue.push_back(message);
    }
    // The queue holds the message even if the wake-up is lost; the next one delivers it.
    PostMessageA(window, kWakePosts, 0, 0);
    return true;
}

void DeliverPosts() {
    size_t count;
    {
        std::lock_guard<std::mutex> hold(State().lock);
        // Counted once, so messages that handlers post wait for a later wake-up and cannot keep
        // this loop running.
        count = State().queue.size();
    }
    for (size_t i = 0; i < count; ++i) {
        PostedMessage message;
        {
            std::lock_guard<std::mutex> hold(State().lock);
            // A handler may have closed the queue or caused a nested delivery, leaving fewer than
            // count.
            if (State().queue.empty())
                return;
            message = State().queue.front();
            State().queue.pop_front();
        }
        int32_t status = 0;
        // Sent with the lock released; a handler that posts would otherwise block on it.
        Router().Send(message.kind, message.id, message.message, &status, message.args.data());
    }
}

void ClosePosts() {
    std::lock_guard<std::mutex> hold(State().lock);
    State().closed = true;
    State().queue.clear();
}

void ReopenPosts() {
    std::lock_guard<std::mutex> hold(State().lock);
    State().closed = false;
}

size_t PendingPosts() {
    std::lock_guard<std::mutex> hold(State().lock);
    return State().queue.size();
}

} // namespace kezcore
