// The application's name.
#include "tender/signer/ui/application_texts.h"

#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

QString applicationName() { return tmrk::tr("ten-mark"); }

}  // namespace tenmark
