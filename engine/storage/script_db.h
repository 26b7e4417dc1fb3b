// The script database (storage of type TCX_DB_SCRIPTS): Lua scripts split
// from database images, compiled, registered by the id, type and entry
// point their global function register answers, and kept as stripped
// bytecode by id.
//
// Image: records of {u32 little-endian payload length n, u8 end flag,
// 3 unread bytes, n payload bytes}; a script text is the payloads of
// consecutive records up to one with a non-zero end flag, and may span load
// calls. A payload is Lua source or a precompiled chunk: the scripts are
// trusted code, since Lua does not verify bytecode.
//
// Ownership: owns its scripts; the compile state exists only inside one
// fetchScriptInfo call.
//
// Thread safety: load and fetchScriptInfo from one thread before any lookup;
// findScript and match only read and may then run on several threads.
//
// Exceptions: load catches std::exception (12); fetchScriptInfo catches per
// script; findScript and match may throw std::bad_alloc.

#ifndef RZK_ENGINE_STORAGE_SCRIPT_DB_H_
#define RZK_ENGINE_STORAGE_SCRIPT_DB_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/storage.h"
#include "engine/tcx.h"
#include "engine/trace/traceability.h"

struct lua_State;

namespace tarnex::tcx {

// Bytes of live blocks the compile state may hold. Well below the session
// states' cap: multi-chunk pool allocations scan the pool's free list, so
// they slow down as the pooled heap grows (a script hoarding 4 KiB strings
// reaches 32 MiB in about 5 s).
inline constexpr std::size_t kScriptCompileMemoryCap = std::size_t{32} << 20;

class ScriptDB : public TStorage, public ml::Traceability {
 public:
  struct ScriptInfo {
    std::uint64_t length = 0;  // bytes of bytecode
    std::string bytecode;      // stripped precompiled chunk
    std::string entryPoint;    // global function the executors call
    std::string type;
  };

  typedef std::vector<std::string> ScriptTexts;

  explicit ScriptDB(ml::SharedTracer tracer);
  ~ScriptDB() override;

  ScriptDB(const ScriptDB&) = delete;
  ScriptDB& operator=(const ScriptDB&) = delete;

  // 0 every script of the image registered, 13 some, 12 none or a format
  // error (an image of 4 GiB or more included), 3 no Lua state could be
  // made. lastPiece is not used.
  TCX_ERROR load(const void* data, std::size_t size, bool lastPiece) override;
  // TCX_DB_SCRIPTS.
  int getType() override;
  // TCX_MATCH_SCRIPT only: out gets one record whose data is the bytecode of
  // script text[0, length). 0 found, 10 not found, 5 other mode, null text or
  // length 0 (out untouched).
  TCX_ERROR match(const char* text, int length, int mode, MatchResultList* out) override;
  // Compiles and registers texts in one pooled state: 0 all, 13 some, 12
  // none (or an empty list), 3 no state.
  virtual TCX_ERROR fetchScriptInfo(const ScriptTexts& texts);

  // 0 with *out a copy of script id[0, length); 1 nothing registered at
  // all; 10 id not found; 5 null id, length 0 or below, or null out.
  TCX_ERROR findScript(const char* id, int length, ScriptInfo* out) const;

  // Bounds of the compile state (each host call into a script, live bytes);
  // by default kLuaInstructionBudget and kScriptCompileMemoryCap.
  void setCompileLimits(std::uint64_t instructionBudget, std::size_t memoryCap);

  // The registered script of id, or null; no trace, no copy.
  const ScriptInfo* lookup(const std::string& id) const;
  std::size_t size() const { return scripts_.size(); }
  // The registered ids, in byte order.
  std::vector<std::string> ids() const;

 private:
  bool splitImage(const void* data, std::size_t size, ScriptTexts* complete);
  bool compileOne(lua_State* state, const std::string& text);

  std::map<std::string, ScriptInfo> scripts_;  // byte-wise order
  std::string pending_;                        // text awaiting its end record
  std::uint64_t compileBudget_;
  std::size_t compileMemoryCap_ = kScriptCompileMemoryCap;
};

}  // namespace tarnex::tcx

#endif  // RZK_ENGINE_STORAGE_SCRIPT_DB_H_
