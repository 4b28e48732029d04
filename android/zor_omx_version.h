/* Version reporting of the component: the build's values, the texts and
 * serial derived from them once per process, and the log of all of them. */
#ifndef ZOR_OMX_VERSION_H
#define ZOR_OMX_VERSION_H

#include <cstdint>
#include <mutex>

/* Fixed by the build (cmake/zor_build_values.cmake). */
struct zorOmxBuildValues {
  int major, minor, patch;
  const char *revision;   /* 40 hexadecimal digits */
  int dirtyFiles;         /* files modified at build time */
  const char *lastChange; /* "Date: " and the last commit's date */
  const char *buildTime;  /* a blank and the build date */
  const char *builderName;
};
extern const zorOmxBuildValues kZorOmxBuildValues;

/* What is derived from them. */
struct zorOmxVersionRecord {
  char revisionText[250]; /* "<revision>-with-<n>-dirty-files" */
  char versionText[256];  /* "Version:<major>.<minor>.<patch>.<first 8 of the revision text>" */
  uint64_t serial;        /* major, minor, patch, 0 in the high word; the 8 digits read as hexadecimal low */
};

/* Derives the record from the values (once per record: concurrent first
 * callers wait for the one that derives). */
class zorOmxVersionOnce {
 public:
  explicit zorOmxVersionOnce(const zorOmxBuildValues &values) : values_(values) {}
  const zorOmxVersionRecord &get();
  /* How many times the record was derived (0 or 1). */
  int derivations() const { return derivations_; }

 private:
  const zorOmxBuildValues &values_;
  std::once_flag once_;
  zorOmxVersionRecord record_{};
  int derivations_ = 0;
};

extern "C" {
/* The version text, the serial and the revision text of this build. */
const char *code_get_version_info(void);
uint64_t code_get_version_serail(void);
const char *code_get_git_version_info(void);
/* The last-change date, the build date and the builder name. */
const char *code_get_last_chaned_time_info(void);
const char *code_get_build_time_info(void);
const char *code_get_build_name_info(void);
/* Writes the six version lines to the platform log; the last log call's result. */
int print_version_info(void);
}

#endif
