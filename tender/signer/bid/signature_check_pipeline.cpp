/*
 * Overlaps the slow connector question about one item with the preparation of the next. The
 * caller's thread alone touches m_item and m_check, while question, answer and stop flag pass
 * between the threads under m_lock. At most one question is outstanding, because add takes the
 * previous answer before it asks again.
 */
#include "tender/signer/bid/signature_check_pipeline.h"

#include <system_error>
#include <utility>

#include "tender/signer/ui/sign_item_proxy.h"
#include "tender/signer/ui/signature_check.h"

namespace tenmark {

namespace {

constexpr int kSilent = 1;

}  // namespace

SignatureCheckPipeline::SignatureCheckPipeline(ALock& operation) : m_operation(operation) {}

SignatureCheckPipeline::~SignatureCheckPipeline() {
  {
    // A run left early (an exception) drops its last answer, but not while the helper still
    // reads the check.
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_item && !m_inline) m_changed.wait(lock, [this] { return m_answered; });
    m_stop = true;
  }
  m_changed.notify_all();
  if (m_helper.joinable()) m_helper.join();
}

void SignatureCheckPipeline::add(SignItemProxy* item) {
  // Done before takeAnswer on purpose: this is the work that runs while the helper still waits for
  // the previous answer.
  std::unique_ptr<SignatureCheck> check = item->beginVerify(m_operation, kSilent);
  takeAnswer();
  m_item = item;
  m_check = std::move(check);
  askAside(m_check.get());
}

void SignatureCheckPipeline::finish() { takeAnswer(); }

void SignatureCheckPipeline::takeAnswer() {
  if (!m_item) return;
  std::int32_t answer = 0;
  if (m_inline) {
    answer = m_answer;
  } else {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_answered; });
    answer = m_answer;
    m_answered = false;
  }
  // Cleared before endUpdateState: if that throws, the destructor must not wait for an answer
  // already used up.
  SignItemProxy* item = std::exchange(m_item, nullptr);
  const std::unique_ptr<SignatureCheck> check = std::move(m_check);
  item->endUpdateState(*check, answer);
}

void SignatureCheckPipeline::askAside(SignatureCheck* check) {
  if (!m_inline) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_helper.joinable()) {
      try {
        m_helper = std::thread([this] { run(); });
      } catch (const std::system_error&) {
        m_inline = true;  // no thread to be had: asked here from now on
      }
    }
    if (!m_inline) {
      m_question = check;
      lock.unlock();
      m_changed.notify_all();
      return;
    }
  }
  m_answer = check->ask();
}

void SignatureCheckPipeline::run() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    // The lock is released during ask, and a question already posted is answered before a stop
    // takes effect.
    m_changed.wait(lock, [this] { return m_stop || m_question; });
    if (!m_question) return;
    SignatureCheck* check = std::exchange(m_question, nullptr);
    lock.unlock();
    const std::int32_t answer = check->ask();
    lock.lock();
    m_answer = answer;
    m_answered = true;
    m_changed.notify_all();
  }
}

}  // namespace tenmark
