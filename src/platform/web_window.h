// A window with a web view, as the shell's logic sees it. Labels: "main", "portal", "public".
#pragma once

#include "shell/app_error.h"

#include <functional>
#include <optional>
#include <string>

namespace zolvira {

class WebWindow {
 public:
  using Done = std::function<void(Status)>;

  virtual ~WebWindow() = default;

  virtual const std::string& Label() const = 0;
  // Starts loading `url`; a failure to start is reported, a failed load is not.
  virtual Status Navigate(const std::string& url) = 0;
  // The address of the page shown, when it can be read.
  virtual std::optional<std::string> CurrentUrl() const = 0;
  // Whether a load is under way: until it ends, the page that scripts reach is not yet the one
  // at CurrentUrl() (the view names the address it is loading).
  virtual bool Loading() const = 0;
  virtual Status Show() = 0;     // show and give the focus
  virtual Status Hide() = 0;
  // Runs a script in the page's engine world (the world the engine and its bridge live in).
  virtual void EvaluateScript(const std::string& script, Done done) = 0;
  // Removes cookies, storage and caches of this window's web view.
  virtual void RemoveWebsiteData(Done done) = 0;
  // Removes the service workers registered by the pages of this window's web view (the session
  // stays).
  virtual void RemoveServiceWorkers(Done done) = 0;
  // Opens the print panel for the page as drawn.
  virtual Status PrintPage() = 0;
  // Sends an event to the page's bridge listeners: handlers get {payload}.
  virtual void Emit(const std::string& event, const Json& payload) = 0;
};

// Finds windows by label; a window that does not exist (yet) is nullptr.
class WindowDirectory {
 public:
  virtual ~WindowDirectory() = default;
  virtual WebWindow* Find(const std::string& label) = 0;
};

}  // namespace zolvira
