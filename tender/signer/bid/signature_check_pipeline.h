// Signature items checked one after another, the connector asked about one item on a helper
// thread while the next item's message is read and hashed here. Each item's state, icon and
// covered files are taken on the caller's thread in the order the items came, as one silent
// updateState per item would have left them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "tender/signer/model/operation_record.h"

class SignItemProxy;

namespace tenmark {

class SignatureCheck;

class SignatureCheckPipeline final {
 public:
  explicit SignatureCheckPipeline(ALock& operation);
  // Without finish the last answer is waited for and dropped.
  ~SignatureCheckPipeline();
  SignatureCheckPipeline(const SignatureCheckPipeline&) = delete;
  SignatureCheckPipeline& operator=(const SignatureCheckPipeline&) = delete;

  // Reads the item's message, then takes the previous item's answer, then has the connector
  // asked about this one.
  void add(SignItemProxy* item);
  // The last item's answer taken: every item added shows its state.
  void finish();

 private:
  void takeAnswer();
  void askAside(SignatureCheck* check);
  void run();

  ALock& m_operation;
  SignItemProxy* m_item = nullptr;  // the item whose answer is outstanding
  std::unique_ptr<SignatureCheck> m_check;

  // The helper: one question at a time.
  std::mutex m_lock;
  std::condition_variable m_changed;
  SignatureCheck* m_question = nullptr;
  bool m_answered = false;
  std::int32_t m_answer = 0;
  bool m_stop = false;
  bool m_inline = false;  // no thread to be had: asked on the caller's thread
  std::thread m_helper;
};

}  // namespace tenmark
