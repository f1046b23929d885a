#pragma once

#include <array>
#include <string_view>

/// The operations of the Zendral API that the command line offers.
enum class CliCommand {
  ConfigGet,
  ConfigPut,
  IntentsSubmit,
  IntentsGet,
  ProposalsSubmit,
  TemplatesSubmit,
  TemplatesDelete,
};

/// Every `CliCommand`, in declaration order.
inline constexpr std::array<CliCommand, 7> kAllCliCommands = {
    CliCommand::ConfigGet,       CliCommand::ConfigPut,       CliCommand::IntentsSubmit,
    CliCommand::IntentsGet,      CliCommand::ProposalsSubmit, CliCommand::TemplatesSubmit,
    CliCommand::TemplatesDelete,
};

/// The operation ID: the tag and the operation joined by "/" ("intents/get").
[[nodiscard]] std::string_view operation_id(CliCommand command) noexcept;
