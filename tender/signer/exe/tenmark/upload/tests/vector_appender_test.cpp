// The in-memory appender as a logging configuration names it: found by name, no layout needed,
// every event kept in order, each stored 100 ms after it came.
#include "tender/signer/exe/tenmark/upload/vector_appender.h"

#include <gtest/gtest.h>

#include <chrono>

#include <log4cxx/helpers/properties.h>
#include <log4cxx/logger.h>
#include <log4cxx/propertyconfigurator.h>

#include "tender/signer/exe/tenmark/upload/upload_adapter.h"

namespace {

TEST(VectorAppenderTest, ConfigurationNamesItAndItKeepsEveryEvent) {
  tenmark::VectorAppender::registerClass();
  log4cxx::helpers::Properties properties;
  properties.setProperty(LOG4CXX_STR("log4j.logger.vector.test"), LOG4CXX_STR("DEBUG, V"));
  properties.setProperty(LOG4CXX_STR("log4j.appender.V"), LOG4CXX_STR("VectorAppender"));
  log4cxx::PropertyConfigurator::configure(properties);
  const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("vector.test");
  auto appender = log4cxx::cast<tenmark::VectorAppender>(logger->getAppender(LOG4CXX_STR("V")));
  ASSERT_TRUE(appender);

  const auto start = std::chrono::steady_clock::now();
  LOG4CXX_INFO(logger, "first");
  LOG4CXX_DEBUG(logger, "second");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  const auto events = appender->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]->getRenderedMessage(), LOG4CXX_STR("first"));
  EXPECT_EQ(events[1]->getRenderedMessage(), LOG4CXX_STR("second"));
  appender->close();
  EXPECT_TRUE(appender->isClosed());
  EXPECT_EQ(appender->events().size(), 2u);
  logger->removeAllAppenders();
}

}  // namespace
