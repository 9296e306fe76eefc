-- wrk script for bench/remote-load.sh: GET /api/status, each thread stopping after its share of
-- REQUESTS (or at the end of wrk's duration, when REQUESTS is 0); answers other than EXPECT (a status code) are counted. TOKEN, when set, is sent as the
-- bearer token.
-- Each thread notes its own start and finish (monotonic seconds) and drops a file in MARKS when it has
-- had its share, so the script can end wrk at once instead of after its whole duration.
local ffi = require("ffi")
ffi.cdef[[
typedef struct { long tv_sec; long tv_nsec; } velmora_timespec;
int clock_gettime(int clock, velmora_timespec* now);
]]
local function now()
  local t = ffi.new("velmora_timespec")
  ffi.C.clock_gettime(1, t) -- CLOCK_MONOTONIC
  return tonumber(t.tv_sec) + tonumber(t.tv_nsec) / 1e9
end

local threads = {}
local made = 0 -- threads set up so far (in the main state)
local requests = tonumber(os.getenv("REQUESTS") or "200000")
local threadCount = tonumber(os.getenv("THREADS") or "4")

function setup(thread)
  made = made + 1
  thread:set("share", math.floor(requests / threadCount))
  thread:set("threadIndex", made)
  table.insert(threads, thread)
end

function init(args)
  counted = 0
  unexpected = 0
  started = now()
  finished = 0
  expected = tonumber(os.getenv("EXPECT") or "200")
  local token = os.getenv("TOKEN") or ""
  wrk.method = "GET"
  wrk.path = "/api/status"
  if token ~= "" then
    wrk.headers["Authorization"] = "Bearer " .. token
  end
end

function response(status, headers, body)
  counted = counted + 1
  if status ~= expected then
    unexpected = unexpected + 1
  end
  if share > 0 and counted == share then
    finished = now()
    local mark = io.open((os.getenv("MARKS") or "/tmp") .. "/thread-" .. threadIndex, "w")
    if mark then mark:close() end
    wrk.thread:stop()
  end
end

function done(summary, latency, requests)
  local total, wrong, first, last, unfinished = 0, 0, math.huge, 0, false
  for _, thread in ipairs(threads) do
    total = total + thread:get("counted")
    wrong = wrong + thread:get("unexpected")
    first = math.min(first, thread:get("started"))
    local finish = thread:get("finished")
    if finish == 0 then unfinished = true end -- never had its share: a run of a fixed duration
    last = math.max(last, finish)
  end
  local seconds = unfinished and summary.duration / 1e6 or (last - first)
  local errors = summary.errors
  io.write(string.format("RESULT answers=%d unexpected=%d connect=%d read=%d write=%d timeout=%d status=%d " ..
                         "rate=%.0f p50_ms=%.2f p99_ms=%.2f\n",
                         total, wrong, errors.connect, errors.read, errors.write, errors.timeout, errors.status,
                         total / seconds,
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
