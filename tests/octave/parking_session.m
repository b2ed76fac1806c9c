## parking_session (FILE, N): N handles on FILE (a video whose frames carry
## their numbers, at least 50 of them), one grab each, in this process;
## prints threads, descriptors and resident memory at the start, with all
## open and after release, and the time of a grab on a parked handle
## against one on a live one. Raises an error when a frame is not the one
## asked for, when the open handles hold more than a few dozen threads or
## descriptors, or when release leaves threads or descriptors behind.
function parking_session (file, n)
  ## Warm-up: the engine's plug-ins, registry and pools come in once.
  h = movexAttach (file);
  frame = movexGrab (h, 1);
  movexRelease (h);
  start = settled ([]);
  report ("start", start);

  handles = cell (1, n);
  for k = 1:n
    handles{k} = movexAttach (file);
    frame = mod (k - 1, 50);
    movex_expect (decode_frame_id (movexGrab (handles{k}, frame)), frame, sprintf ("handle %d", k));
  endfor
  open = usage ();
  report (sprintf ("%d handles open", n), open);
  ## Each live pipeline of a small H.264 video holds about 7 threads and 7
  ## descriptors; the process keeps 8 live. Before parking: 3,500 of each.
  if (any (open(1:2) - start(1:2) > 100))
    error ("%d open handles hold %d threads and %d descriptors more than at the start", n, open(1:2) - start(1:2));
  endif

  ## Handle 1 was parked long ago, handle n is live: both exact, in order,
  ## backwards and after one another.
  wanted = {1, [37 38 39 5 0 49]; n, [3 4 48 12 13]};
  for r = 1:rows (wanted)
    [k, frames] = wanted{r, :};
    got = arrayfun (@(f) decode_frame_id (movexGrab (handles{k}, f)), frames);
    movex_expect (got, frames, sprintf ("frames of handle %d", k));
  endfor
  ## A grab on a parked handle builds its pipeline again; on a live one it
  ## seeks (figures only: speed lives in the benchmarks).
  parked = timed (@(k) movexGrab (handles{k}, 25), 2:21);
  live = timed (@(k) movexGrab (handles{n}, mod (7 * k, 50)), 1:20);
  printf ("grab on a parked handle: %.1f ms; on a live one: %.1f ms (medians of 20)\n", parked, live);

  for k = 1:n
    movexRelease (handles{k});
  endfor
  released = settled (start);
  report ("released", released);
  ## The engine's thread pool keeps up to a couple of idle threads for a
  ## while after a pipeline went, whatever pipelines there were: settled()
  ## waits them out, and two of them are tolerated.
  if (released(1) > start(1) + 2 || released(2) != start(2))
    error ("after release: %d threads and %d descriptors, against %d and %d at the start", released(1:2), start(1:2));
  endif
endfunction

## [threads, descriptors, resident MB] of this process.
function u = usage ()
  status = fileread ("/proc/self/status");
  rss_kib = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
  u = [movex_thread_count(), numel(glob ("/proc/self/fd/*")), rss_kib / 1024];
endfunction

## usage() once the threads that pipelines leave behind have ended: waits
## until the counts reach `floor` (or stop falling), at most 20 s.
function u = settled (floor)
  u = usage ();
  for tries = 1:100
    pause (0.2);
    now = usage ();
    if ((! isempty (floor) && now(1) <= floor(1) && now(2) <= floor(2)) || (isempty (floor) && tries > 15 && now(1) == u(1)))
      u = now;
      break;
    endif
    u = now;
  endfor
endfunction

function report (label, u)
  printf ("%s: %d threads, %d descriptors, %.0f MB resident\n", label, u);
endfunction

## Median milliseconds of grab(k) over ks.
function ms = timed (grab, ks)
  times = zeros (size (ks));
  for i = 1:numel (ks)
    t = tic ();
    frame = grab (ks(i));
    times(i) = 1000 * toc (t);
  endfor
  ms = median (times);
endfunction
