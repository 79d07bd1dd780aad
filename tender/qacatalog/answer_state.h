// The answer state of a tree item; answered means greater than 0.
#pragma once

namespace qacatalog {

class AnswerState {
 public:
  enum Value : int { Unanswered = 0, Answered = 1, AnsweredYes = 2, AnsweredNo = 3 };

  AnswerState() = default;
  AnswerState(int value) : m_value(value) {}  // NOLINT: a state is its number
  int value() const { return m_value; }
  bool isAnswered() const { return m_value > 0; }
  bool operator==(const AnswerState& other) const = default;

 private:
  int m_value = Unanswered;
};

}  // namespace qacatalog
