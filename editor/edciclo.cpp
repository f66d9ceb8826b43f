#include "edciclo.h"

#include <utility>

namespace {

using Job = std::function<void()>;

gboolean runJob(gpointer data) {
  (*static_cast<Job*>(data))();
  return G_SOURCE_REMOVE;
}

void dropJob(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

Dispatch dispatchSuContesto(GMainContext* context) {
  return [context](Job job) {
    // An idle source always waits for the loop, even when the caller owns the context.
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, runJob, new Job(std::move(job)), dropJob);
    g_source_attach(source, context);
    g_source_unref(source);
  };
}
