// The catalogue's vocabulary, compared byte for byte.
#pragma once

namespace qacatalog::names {

// Shares one spelling of the catalogue's names between the code that looks nodes up and the code
// that writes them. The option panels compare a child's name with these constants while loading
// and pass the same ones on when storing, so both directions stay in step. One side of a
// comparison must be a std::string, because == on two const char* compares addresses.
inline constexpr const char* kTender = "ausschreibung";
inline constexpr const char* kMeasureName1 = "massnahme_bez1";
inline constexpr const char* kMeasureName2 = "massnahme_bez2";
inline constexpr const char* kServiceName = "lv_bezeichnung";
inline constexpr const char* kPlace = "lv_ort";
inline constexpr const char* kTenderNumber = "lv_nr";
inline constexpr const char* kProcedure = "lv_vergabeverfahren";
inline constexpr const char* kFileOverview = "FileOverview";
inline constexpr const char* kTotalOfQuestions = "TotalOfQuestions";
inline constexpr const char* kQAnswered = "QAnswered";
inline constexpr const char* kQUnanswered = "QUnanswered";
// The text differs from the constant's name here and in the next two lines; lookups match the
// text, so its letters must stay.
inline constexpr const char* kKOCriteria = "KOCreteria";
inline constexpr const char* kKOFulfilled = "KOFullfilled";
inline constexpr const char* kKONotFulfilled = "KONotFullfilled";
inline constexpr const char* kKOUnanswered = "KOUnanswered";
inline constexpr const char* kValue = "value";
inline constexpr const char* kFolder = "folder";
inline constexpr const char* kName = "name";
inline constexpr const char* kNumber = "nr";
inline constexpr const char* kLongText = "longtext";
inline constexpr const char* kQuestion = "question";
inline constexpr const char* kType = "type";
inline constexpr const char* kQuestionLabel = "questionlabel";
inline constexpr const char* kQuestionText = "questiontext";
inline constexpr const char* kWeight = "weight";
inline constexpr const char* kKnockOut = "ko";
inline constexpr const char* kQuestionAnswer = "questionanswer";
inline constexpr const char* kPoints = "points";
inline constexpr const char* kAnswerValue = "answervalue";
inline constexpr const char* kComment = "comment";

// Both are text: used as a condition, either pointer counts as true.
inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";

}  // namespace qacatalog::names
