-- wrk script: guest logins on POST /api/auth/login, each with a device id of its own, so every
-- login makes a new player and a new session.
-- Arguments (after "--"): a device prefix and, optionally, the logins each wrk thread makes
-- before it stops (0 or none: until the run's duration ends). Answers other than 200 are counted
-- and printed at the end.
local threads = {}

function setup(thread)
  thread:set("index", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  prefix = args[1] or "bench"
  limit = tonumber(args[2] or "0")
  sent, answered, refused = 0, 0, 0
end

function request()
  sent = sent + 1
  local body = '{"provider":"guest","device":{"deviceId":"' .. prefix .. "-" .. index .. "-" ..
    sent .. '"}}'
  return wrk.format("POST", "/api/auth/login", { ["Content-Type"] = "application/json" }, body)
end

function response(status)
  answered = answered + 1
  if status ~= 200 then refused = refused + 1 end
  if limit > 0 and answered >= limit then wrk.thread:stop() end
end

function done()
  local total = 0
  for _, thread in ipairs(threads) do total = total + thread:get("refused") end
  if total > 0 then print("refused logins: " .. total) end
end
