-- wrk script for bench/remote-load.sh: GET /api/status, each thread stopping after its share of
-- REQUESTS; answers other than EXPECT (a status code) are counted. TOKEN, when set, is sent as the
-- bearer token.
local threads = {}
local requests = tonumber(os.getenv("REQUESTS") or "200000")
local threadCount = tonumber(os.getenv("THREADS") or "4")

function setup(thread)
  thread:set("share", math.floor(requests / threadCount))
  table.insert(threads, thread)
end

function init(args)
  counted = 0
  unexpected = 0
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
  if counted >= share then
    wrk.thread:stop()
  end
end

function done(summary, latency, requests)
  local total, wrong = 0, 0
  for _, thread in ipairs(threads) do
    total = total + thread:get("counted")
    wrong = wrong + thread:get("unexpected")
  end
  local errors = summary.errors
  io.write(string.format("RESULT answers=%d unexpected=%d connect=%d read=%d write=%d timeout=%d status=%d " ..
                         "rate=%.0f p50_ms=%.2f p99_ms=%.2f\n",
                         total, wrong, errors.connect, errors.read, errors.write, errors.timeout, errors.status,
                         summary.requests / (summary.duration / 1e6),
                         latency:percentile(50) / 1000, latency:percentile(99) / 1000))
end
