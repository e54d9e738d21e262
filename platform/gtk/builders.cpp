// The builders of the GTK backend: of the application and of its windows.
#include "platform/gtk/builders.h"

#include "platform/gtk/gtk_app.h"
#include "platform/gtk/web_window.h"

namespace ruvo::gtk {
namespace {

class GtkWindowBuilder final : public WindowBuilder {
 public:
  GtkWindowBuilder(GtkApp& app, std::string label, ParsedUrl url)
      : WindowBuilder(std::move(label), std::move(url)), app_(app) {}
  Result<Window*> build() override {
    // Both checks come before settings_ is moved into the window, so a refused build leaves the
    // settings as they were. Zero is refused too: 800 by 0 fails. After a successful build the
    // builder is spent.
    if (app_.get_window(settings_.label)) {
      return failure("a window with the label " + settings_.label + " already exists");
    }
    if (settings_.width <= 0 || settings_.height <= 0) {
      return failure("the inner size of window " + settings_.label + " must be positive");
    }
    auto window = std::make_unique<WebWindow>(app_, std::move(settings_));
    // The window is built before it is handed over, so add_window receives it after its own build
    // step. Ownership then passes to the app, and the caller gets a plain pointer.
    window->build();
    return app_.add_window(std::move(window));
  }

 private:
  GtkApp& app_;
};

// Holds a share of the started app, which keeps it alive while run, which does not return, is at
// work.
class GtkAppRunner final : public AppRunner {
 public:
  explicit GtkAppRunner(std::shared_ptr<GtkApp> app) : app_(std::move(app)) {}
  [[noreturn]] void run(RunEventHandler on_run_event) override { app_->run(std::move(on_run_event)); }

 private:
  std::shared_ptr<GtkApp> app_;
};

// Gathers the program's parts and hands them on in build. Calling service again adds another
// registration, in call order; calling another setter again replaces what it set before.
class GtkAppBuilder final : public AppBuilder {
 public:
  explicit GtkAppBuilder(Composition compose) { parts_.compose = std::move(compose); }
  AppBuilder& service(ServiceRegistration registration) override {
    parts_.services.push_back(std::move(registration));
    return *this;
  }
  AppBuilder& setup(SetupHook hook) override {
    parts_.setup = std::move(hook);
    return *this;
  }
  AppBuilder& on_window_event(WindowEventHandler handler) override {
    parts_.on_window_event = std::move(handler);
    return *this;
  }
  AppBuilder& page_commands(PageCommandTable table) override {
    parts_.page_commands = std::move(table);
    return *this;
  }
  AppBuilder& extra_trusted_ca(std::string pem) override {
    parts_.extra_trusted_ca = std::move(pem);
    return *this;
  }
  AppBuilder& restart_arguments(std::vector<std::string> arguments) override {
    parts_.restart_arguments = std::move(arguments);
    return *this;
  }
  // Spends the builder, as parts_ is moved into the app. When start finds the application running
  // elsewhere, the outcome comes back without a runner: a success for the caller to notice, not an
  // error.
  Result<BuildOutcome> build(AppConfig config) override {
    auto app = std::make_shared<GtkApp>(std::move(config), std::move(parts_));
    RUVO_TRY_VALUE(claim, app->start());
    if (claim == Claim::running_elsewhere) return BuildOutcome{};
    return BuildOutcome{std::make_unique<GtkAppRunner>(std::move(app))};
  }

 private:
  AppParts parts_;
};

}  // namespace

std::unique_ptr<WindowBuilder> make_window_builder(GtkApp& app, std::string label, ParsedUrl url) {
  return std::make_unique<GtkWindowBuilder>(app, std::move(label), std::move(url));
}

std::unique_ptr<AppBuilder> app_builder(Composition compose) {
  return std::make_unique<GtkAppBuilder>(std::move(compose));
}

}  // namespace ruvo::gtk
