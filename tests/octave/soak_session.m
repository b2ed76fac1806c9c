## A long session in one host: 10,000 movexGrab calls on frame stores and
## 2,000 on a media graph, 200 open/read/release cycles of frame stores and
## 200 of media graphs, then 20 conversions with movexRemux. The process's
## resident memory, open file descriptors and threads are read before and
## after each phase (after a warm-up that loads every library, plugin and
## thread pool) and printed; descriptors must come back to where they
## were, threads within the few that thread pools keep idle, and memory
## may grow by allocator noise only (4 MB). Sampled results are checked
## too: a session that stays flat but returns wrong frames is no success.
##
## Sizes make leaks visible: a 160 x 120 frame store record holds about
## 200 KB of buffers and each grab returns a 460 KB array; a graph-backed
## session that kept its pipeline cost 2 descriptors and about 130 KB, and
## a kept bus message per grab about 5 KB: each exceeds the bounds many
## times over.
function soak_session ()
  rand ("seed", 11);
  rgb = uint8 (randi ([0 255], 120, 160, 3, 8));
  bayer = uint16 (randi ([0 1023], 120, 160, 8));
  movexStoreWrite ("rgb.store", rgb);
  movexStoreWrite ("bayer.store", bayer);
  remux_make_video ("clip.webm", "webm-vp8-vorbis", 30, 64, 48, 30);
  remux_make_video ("clip.ogg", "ogg-theora-vorbis", 30, 64, 48, 30);
  bayer_frames = arrayfun (@(n) movex_bayer_reference (double (bayer(:, :, n))), 1:8, "UniformOutput", false);

  ## Warm-up: every kind of call once or a few times.
  stores = {movexAttach("rgb.store"), movexAttach("rgb.store", 2), movexAttach("bayer.store"), ...
            movexAttach("bayer.store", 1)};
  graph = movexAttach ("clip.webm");
  for k = 1:20
    grab_stored (stores, k, rgb, bayer_frames);
    movex_expect (decode_frame_id (movexGrab (graph, mod (k, 30))), mod (k, 30), "warm-up graph frame");
  endfor
  for k = 1:3
    cycle_stored (k, rgb, bayer_frames);
    cycle_graph (k);
    convert (k);
  endfor
  figures = {"start", settled([], graph)};

  for k = 1:10000
    grab_stored (stores, k, rgb, bayer_frames, mod (k, 97) == 0);
  endfor
  figures(end + 1, :) = {"10000 grabs, stored", settled(figures{1, 2}, graph)};

  order = randi ([0 29], 1, 2000);
  for k = 1:numel (order)
    frame = movexGrab (graph, order(k));
    if (mod (k, 50) == 0)
      movex_expect (decode_frame_id (frame), order(k), sprintf ("graph grab %d", k));
    endif
  endfor
  figures(end + 1, :) = {"2000 grabs, graph", settled(figures{1, 2}, graph)};

  for k = 1:200
    cycle_stored (k, rgb, bayer_frames);
  endfor
  figures(end + 1, :) = {"200 cycles, stored", settled(figures{1, 2}, graph)};

  for k = 1:200
    cycle_graph (k);
  endfor
  figures(end + 1, :) = {"200 cycles, graph", settled(figures{1, 2}, graph)};

  for k = 1:20
    convert (k);
  endfor
  figures(end + 1, :) = {"20 conversions", settled(figures{1, 2}, graph)};

  for k = 1:numel (stores)
    movexRelease (stores{k});
  endfor
  movexRelease (graph);
  [live, com] = movexAttach ("--live-objects");
  movex_expect ([live com], [0 0], "media objects alive, COM initialisations at the end");

  printf ("%-22s %12s %8s %8s\n", "soak", "VmRSS (kB)", "fds", "threads");
  for k = 1:rows (figures)
    m = figures{k, 2};
    printf ("%-22s %12d %8d %8d\n", figures{k, 1}, m.rss_kb, m.fds, m.threads);
  endfor
  first = figures{1, 2};
  for k = 2:rows (figures)
    [phase, m] = figures{k, :};
    movex_expect (m.fds, first.fds, [phase ": open file descriptors"]);
    ## GLib's and GStreamer's pools keep idle threads for a while and let
    ## them go later, so the count moves by a few; a thread kept per call
    ## or per cycle would add hundreds.
    if (m.threads > first.threads + 4)
      error ("%s: %d threads, %d at the start", phase, m.threads, first.threads);
    endif
    growth = m.rss_kb - first.rss_kb;
    if (growth > 4096)
      error ("%s: resident memory grew by %d kB since the start", phase, growth);
    endif
  endfor
endfunction

## One grab from each stored handle (Planar and Bgr RGB, Planar and Rgb
## Bayer); with CHECK, each result against the frame written.
function grab_stored (stores, k, rgb, bayer_frames, check = true)
  n = mod (k, 8);
  results = cellfun (@(h) movexGrab (h, n), stores, "UniformOutput", false);
  if (check)
    planar_rgb = double (rgb(:, :, :, n + 1));
    movex_expect (results{1}, planar_rgb, sprintf ("grab %d: RGB store, Planar", k));
    movex_expect (results{2}, interleaved (planar_rgb(:, :, [3 2 1])), sprintf ("grab %d: RGB store, Bgr", k));
    movex_expect (results{3}, bayer_frames{n + 1}, sprintf ("grab %d: Bayer store, Planar", k));
    movex_expect (results{4}, interleaved (bayer_frames{n + 1}), sprintf ("grab %d: Bayer store, Rgb", k));
  endif
endfunction

## Open a store, read one frame, release it.
function cycle_stored (k, rgb, bayer_frames)
  n = mod (k, 8);
  if (mod (k, 2))
    h = movexAttach ("rgb.store");
    expected = double (rgb(:, :, :, n + 1));
  else
    h = movexAttach ("bayer.store");
    expected = bayer_frames{n + 1};
  endif
  frame = movexGrab (h, n);
  movexRelease (h);
  if (mod (k, 20) == 0)
    movex_expect (frame, expected, sprintf ("stored cycle %d", k));
  endif
endfunction

## Open the video as a graph, read one frame, release it.
function cycle_graph (k)
  n = mod (7 * k, 30);
  h = movexAttach ("clip.webm", mod (k, 3));
  frame = movexGrab (h, n);
  movexRelease (h);
  if (mod (k, 20) == 0 && mod (k, 3) == 0)
    movex_expect (decode_frame_id (frame), n, sprintf ("graph cycle %d", k));
  endif
endfunction

## One conversion, WebM and Ogg in turn; every fifth output checked.
function convert (k)
  sources = {"clip.webm", "clip.ogg"};
  movexRemux (sources{mod (k, 2) + 1}, "soak.avi");
  if (mod (k, 5) == 0)
    info = remux_video_info ("soak.avi");
    movex_expect ({info.codec, info.width, info.height, info.frames}, {"rawvideo", 64, 48, 30},
                  sprintf ("conversion %d as ffprobe reads it", k));
  endif
endfunction

## The bytes of a planar H x W x 3 frame in interleaved order, as movexGrab
## returns them (element i is byte i) for the Rgb and Bgr layouts.
function frame = interleaved (planar)
  [h, w, ~] = size (planar);
  frame = reshape (permute (planar, [3 2 1]), h, w, 3);
endfunction

## The figures once the descriptors are back at START's count ([]: at
## once), or after 5 seconds: the media engine's threads finish a released
## graph's teardown a moment after the call that released it returns.
## GRAPH reads a frame first: a graph left unread for a while gives its
## pipeline back (its descriptors and threads), and every figure counts it
## live.
function m = settled (start, graph)
  movex_expect (decode_frame_id (movexGrab (graph, 3)), 3, "graph frame before the figures");
  for attempt = 1:100
    m = measure ();
    if (isempty (start) || m.fds <= start.fds)
      break;
    endif
    pause (0.05);
  endfor
endfunction

function m = measure ()
  status = fileread ("/proc/self/status");
  m.rss_kb = str2double (regexp (status, "VmRSS:\\s*(\\d+)", "tokens", "once"){1});
  m.threads = str2double (regexp (status, "Threads:\\s*(\\d+)", "tokens", "once"){1});
  ## Without "." and ".."; the listing's own descriptor counts each time alike.
  m.fds = numel (readdir ("/proc/self/fd")) - 2;
endfunction
