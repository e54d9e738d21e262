// Putting an application together: services in order, the set-up hook, the event handlers and
// the page-command table; then building it and handing the main thread to its event loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "bridge/dispatch.h"
#include "bridge/page_call.h"
#include "platform/app.h"
#include "platform/app_config.h"
#include "platform/window.h"

namespace ruvo {

enum class RunEventKind {
  ready,           // the event loop runs; the set-up hook has returned
  reopen,          // the program was started again while running
  exit_requested,  // a quit was asked for
  exit,            // the event loop has ended; the process ends next
};

struct RunEvent {
  RunEventKind kind = RunEventKind::ready;
  bool has_visible_windows = false;  // reopen only
  std::optional<int> exit_code;      // exit_requested, exit
};

enum class WindowEventKind { close_requested, destroyed, focused, unfocused, resized, moved };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // Close request only: the window stays.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

// A platform service to register: its name and its settings. The platform runs the service's
// own initialisation, in registration order, when the application is built.
struct ServiceRegistration {
  std::string name;
  nlohmann::json settings = nlohmann::json::object();
  // The service's own start-up check of the configuration; a failure stops the build.
  std::function<Result<>(const AppConfig& config)> initialise;
};

// The platform ends the process with status 101 and this text, followed by the hook's error,
// when the set-up hook fails.
inline constexpr const char* setup_failure_text =
    "Failed to setup app: error encountered during setup hook: ";
inline constexpr int setup_failure_status = 101;

using SetupHook = std::function<Result<>(App& app)>;
using WindowEventHandler = std::function<void(Window& window, WindowEvent& event)>;
using RunEventHandler = std::function<void(const AppHandle& app, const RunEvent& event)>;
// Takes the call and returns true, or leaves it untouched and returns false.
using PageCommandTable = std::function<bool(const AppHandle& app, PageCall& call)>;

// Routes a page call: the application's own `table` first, without the permission check; what
// it leaves goes to the services' commands through it.
inline void route_page_call(const PageCommandTable& table, const AppHandle& app,
                            const CommandDispatch& services, PageCall call) {
  if (table && table(app, call)) return;
  services.dispatch(std::move(call));
}

class AppRunner {
 public:
  virtual ~AppRunner() = default;
  // Main thread. Runs the event loop and ends the process from within it; never returns.
  [[noreturn]] virtual void run(RunEventHandler on_run_event) = 0;
};

// What building finds: either this process is the application, or the program already runs in
// another process, which has been activated (it receives the reopen event) and takes over;
// this process then has nothing to run and ends with status 0.
struct BuildOutcome {
  std::unique_ptr<AppRunner> application;  // null when handed over
  bool handed_over() const { return !application; }
};

class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  virtual AppBuilder& service(ServiceRegistration registration) = 0;
  virtual AppBuilder& setup(SetupHook hook) = 0;
  virtual AppBuilder& on_window_event(WindowEventHandler handler) = 0;
  virtual AppBuilder& page_commands(PageCommandTable table) = 0;
  // PEM of a CA that pages' TLS connections trust besides the system store.
  virtual AppBuilder& extra_trusted_ca(std::string pem) = 0;
  // The arguments this process was started with, after the program's name. Nothing reads
  // them; a restart starts the program again with them.
  virtual AppBuilder& restart_arguments(std::vector<std::string> arguments) = 0;

  // Main thread. Claims the application's identifier, creates the runtime and initialises the
  // services in order. When the program already runs, activates the running instance instead
  // and sets up nothing more (see `BuildOutcome`).
  virtual Result<BuildOutcome> build(AppConfig config) = 0;
};

// The builder of the program's backend, with the platform's default runtime and the program's
// own parts; the build that links a backend defines it.
std::unique_ptr<AppBuilder> default_app_builder();

}  // namespace ruvo
