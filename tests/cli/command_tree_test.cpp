#include "cli/command_tree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/ids.hpp"
#include "cli/cli_generator.hpp"
#include "cli/client.hpp"
#include "cli/url_display.hpp"
#include "platform/args/parser.hpp"
#include "support/scoped_environment.hpp"

namespace {

using platform::args::Arg;
using platform::args::Command;
using platform::args::Matches;

class CommandTreeTest : public ::testing::Test {
 protected:
  test_support::ScopedEnvironment env_{{"ZENDRAL_URL"}};
};

// What the main body takes from a parse: base URL, the command found in the
// map, and the operation's own parsed arguments.
struct Chosen {
  std::string base_url;
  CliCommand command;
  const Matches* operation;
};

Chosen choose(const cli::CommandTree& tree, const Matches& root) {
  const auto* tag = root.subcommand();
  const auto* operation = tag->matches.subcommand();
  return {root.get<std::string>(cli::base_url_arg_id()).value().value(),
          tree.command_map.at(tag->name).at(operation->name), &operation->matches};
}

std::expected<Matches, platform::args::Outcome> parse(const cli::CommandTree& tree,
                                                      std::vector<std::string> args) {
  args.insert(args.begin(), "brivet-zendral");
  return platform::args::parse(tree.root, args);
}

TEST_F(CommandTreeTest, MapAndTreeListNamesInByteOrder) {
  const cli::CommandTree tree = cli::build_command_tree();
  const cli::CommandMap expected = {
      {"config", {{"get", CliCommand::ConfigGet}, {"put", CliCommand::ConfigPut}}},
      {"intents", {{"get", CliCommand::IntentsGet}, {"submit", CliCommand::IntentsSubmit}}},
      {"proposals", {{"submit", CliCommand::ProposalsSubmit}}},
      {"templates",
       {{"delete", CliCommand::TemplatesDelete}, {"submit", CliCommand::TemplatesSubmit}}},
  };
  EXPECT_EQ(tree.command_map, expected);
  std::vector<std::string> names;
  for (const Command& tag : tree.root.subcommands()) {
    for (const Command& operation : tag.subcommands()) {
      names.push_back(tag.name() + " " + operation.name());
    }
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"config get", "config put", "intents get", "intents submit",
                                      "proposals submit", "templates delete", "templates submit"}));
  EXPECT_EQ(cli::base_url_arg_id(), "zendral-url");
}

TEST_F(CommandTreeTest, EveryOperationParsesToItsCommandAndValues) {
  const cli::CommandTree tree = cli::build_command_tree();
  struct Case {
    std::vector<std::string> args;
    CliCommand command;
  };
  const std::vector<Case> cases = {
      {{"u", "config", "get"}, CliCommand::ConfigGet},
      {{"u", "config", "put", "--evidence-extractor-url", "e"}, CliCommand::ConfigPut},
      {{"u", "intents", "submit", "--json-body", "b"}, CliCommand::IntentsSubmit},
      {{"u", "intents", "get", "--intent-id", "i"}, CliCommand::IntentsGet},
      {{"u", "proposals", "submit", "--json-body", "b"}, CliCommand::ProposalsSubmit},
      {{"u", "templates", "submit", "-"}, CliCommand::TemplatesSubmit},
      {{"u", "templates", "delete", "--template-id", "t"}, CliCommand::TemplatesDelete},
  };
  for (const Case& c : cases) {
    auto parsed = parse(tree, c.args);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().text;
    EXPECT_EQ(choose(tree, *parsed).command, c.command) << operation_id(c.command);
    EXPECT_EQ(choose(tree, *parsed).base_url, "u");
  }
}

TEST_F(CommandTreeTest, OptionsAreReadBackInTheirOwnTypes) {
  const cli::CommandTree tree = cli::build_command_tree();
  auto proposal = parse(tree, {"u", "proposals", "submit", "--intent-id", "",
                               "--url=", "--json-body", "b\xff", "--json-body-template"});
  ASSERT_TRUE(proposal.has_value()) << proposal.error().text;
  const Matches& submit = *choose(tree, *proposal).operation;
  EXPECT_EQ(submit.get<api::IntentId>("intent-id").value(), api::IntentId(""));
  EXPECT_EQ(submit.get<std::string>("url").value(), "");
  EXPECT_EQ(submit.get<std::filesystem::path>("json-body").value()->native(), "b\xff");
  EXPECT_TRUE(submit.contains("json-body-template"));
  // An ID is held only as its own type.
  EXPECT_EQ(submit.get<std::string>("intent-id").error(), platform::args::LookupError::WrongType);

  auto removal = parse(tree, {"u", "templates", "delete", "--template-id=x/y"});
  ASSERT_TRUE(removal.has_value()) << removal.error().text;
  const Matches& remove = *choose(tree, *removal).operation;
  EXPECT_EQ(remove.get<api::TemplateId>("template-id").value(), api::TemplateId("x/y"));
  EXPECT_EQ(remove.get<api::IntentId>("template-id").error(),
            platform::args::LookupError::WrongType);

  auto upload = parse(tree, {"u", "templates", "submit", "-"});
  ASSERT_TRUE(upload.has_value());
  EXPECT_EQ(
      choose(tree, *upload).operation->get<std::string>(std::string(cli::kTemplateFileArg)).value(),
      "-");

  auto put =
      parse(tree, {"u", "config", "put", "--json-body", "f", "--evidence-extractor-url", "e"});
  ASSERT_TRUE(put.has_value()) << put.error().text;
  EXPECT_EQ(choose(tree, *put).operation->get<std::string>("evidence-extractor-url").value(), "e");
}

TEST_F(CommandTreeTest, BaseUrlComesFromTheVariableReadWhileBuilding) {
  env_.set("ZENDRAL_URL", "http://from-env");
  const cli::CommandTree tree = cli::build_command_tree();
  env_.set("ZENDRAL_URL", "http://too-late");
  auto from_env = parse(tree, {"config", "get"});
  ASSERT_TRUE(from_env.has_value()) << from_env.error().text;
  EXPECT_EQ(choose(tree, *from_env).base_url, "http://from-env");
  auto given = parse(tree, {"http://given", "config", "get"});
  EXPECT_EQ(choose(tree, *given).base_url, "http://given");

  env_.set("ZENDRAL_URL", "");
  const cli::CommandTree empty = cli::build_command_tree();
  auto from_empty = parse(empty, {"config", "get"});
  ASSERT_TRUE(from_empty.has_value()) << from_empty.error().text;
  EXPECT_EQ(choose(empty, *from_empty).base_url, "");
}

TEST(CommandExt, WithDescriptionSplitsAtTheFirstBlankLine) {
  using cli_generator::CommandExt;
  const Command both = CommandExt::with_description(Command("x"), "One.\n\nTwo.\n\nThree.");
  EXPECT_EQ(both.about(), "One.");
  EXPECT_EQ(both.long_about(), "One.\n\nTwo.\n\nThree.");
  const Command single_break = CommandExt::with_description(Command("x"), "One.\nTwo.");
  EXPECT_EQ(single_break.about(), "One.\nTwo.");
  const Command none = CommandExt::with_description(Command("x"), std::nullopt);
  EXPECT_EQ(none.about(), "");
  EXPECT_EQ(none.long_about(), "");
}

TEST(CommandExt, ApplyShortAboutStripsStyling) {
  using cli_generator::CommandExt;
  Command styled("x");
  styled.long_about("\x1b[1mBold\x1b[0m title\n\nBody.");
  const Command done = CommandExt::apply_short_about(std::move(styled));
  EXPECT_EQ(done.about(), "Bold title");
  EXPECT_EQ(done.long_about(), "Bold title\n\nBody.");
  const Command bare = CommandExt::apply_short_about(Command("x"));
  EXPECT_EQ(bare.about(), "");
  EXPECT_EQ(bare.long_about(), "");
}

TEST(CommandExt, HideJsonBodyTemplateMovesItLastAndHidesIt) {
  using cli_generator::CommandExt;
  const Command put = CommandExt::hide_json_body_template(operation_command(CliCommand::ConfigPut));
  std::vector<std::string> ids;
  for (const Arg& arg : put.args()) {
    ids.push_back(arg.id());
  }
  EXPECT_EQ(
      ids, (std::vector<std::string>{"evidence-extractor-url", "json-body", "json-body-template"}));
  EXPECT_TRUE(put.args().back().is_hidden());
  EXPECT_FALSE(put.args().front().is_hidden());
  // Without the flag the command is unchanged.
  const Command get =
      CommandExt::hide_json_body_template(operation_command(CliCommand::IntentsGet));
  ASSERT_EQ(get.args().size(), 1u);
  EXPECT_FALSE(get.args().front().is_hidden());
}

TEST(CommandExtDeathTest, FlagUnderAnotherIdEndsAbnormally) {
  Command broken("x");
  broken.arg(Arg("other").long_name("json-body-template").flag());
  EXPECT_EXIT((void)cli_generator::CommandExt::hide_json_body_template(std::move(broken)),
              ::testing::ExitedWithCode(101),
              "brivet-zendral: abnormal end: argument 'json-body-template' is undefined\n");
}

TEST(CliCommand, OperationIds) {
  std::vector<std::string> ids;
  for (const CliCommand command : kAllCliCommands) {
    ids.emplace_back(operation_id(command));
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"config/get", "config/put", "intents/submit", "intents/get",
                                      "proposals/submit", "templates/submit", "templates/delete"}));
  // The template parameter does not matter to the commands.
  EXPECT_EQ(Cli<int>::get_command(CliCommand::IntentsGet).args().front().id(), "intent-id");
}

TEST(MaskUrlPassword, ReplacesOnlyThePassword) {
  struct Case {
    std::string url;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"http://user:pass@host:8080/path?q#f", "http://user:***@host:8080/path?q#f"},
      {"https://user:p%40ss@host", "https://user:***@host"},
      {"HTTP://u:p@h", "HTTP://u:***@h"},
      // The last "@" of the authority ends the user information.
      {"http://us@er:pa@ss@host/x@y", "http://us@er:***@host/x@y"},
      {"http://user:a:b@host", "http://user:***@host"},
      {"http:user:pw@host", "http:user:***@host"},
      {"http:\\\\u:p@host", "http:\\\\u:***@host"},
      {" http://u:p@h", " http://u:***@h"},
      {"custom://u:p@h/", "custom://u:***@h/"},
      {"http://:p@h", "http://:***@h"},
      // Nothing to hide.
      {"http://user@host/", "http://user@host/"},
      {"http://user:@host/", "http://user:@host/"},
      {"http://host:8080/a:b@c", "http://host:8080/a:b@c"},
      {"http://host/?u:p@x", "http://host/?u:p@x"},
      {"mailto:u:p@h", "mailto:u:p@h"},
      {"localhost:8080", "localhost:8080"},
      {"", ""},
      {"not a url", "not a url"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::mask_url_password(c.url), c.shown) << c.url;
  }
}

}  // namespace
