## Graph-backed handles on every test video kind, made here: movexAttach
## reads the size, rate and frame count from the stream; movexGrab returns
## exactly frame k (its number drawn in its pixels) for the first, second,
## a middle and the last frame and for 30 reads in random order, upright in
## Planar and the same pixels interleaved in Rgb and Bgr; the uncompressed
## AVI gives back the generator's bytes exactly; frame num_frames returns
## an empty result without hanging; movexRelease leaves no media object alive and
## COM uninitialised. Sizes include widths whose rows are not a multiple
## of 4 bytes (50) and an odd one (51).
function test_graph_frames ()
  ## kind, file extension, width, height, frames
  kinds = {
    "webm-vp8-vorbis",   ".webm", 64, 48, 30
    "ogg-theora-vorbis", ".ogg",  64, 48, 24
    "mp4-vp9",           ".mp4",  96, 64, 30
    "mp4-h264-aac",      ".mp4",  64, 48, 36
    "avi-mjpeg",         ".avi",  50, 40, 20
    "avi-raw",           ".avi",  51, 36, 25
  };
  fps = 30;
  random_order = rand ("state");
  rand ("state", 20240611);
  restore = onCleanup (@() rand ("state", random_order));
  for n = 1:rows (kinds)
    [kind, extension, width, height, frames] = kinds{n, :};
    file = [kind extension];
    remux_make_video (file, kind, frames, width, height, fps);
    check_kind (file, kind, width, height, frames, fps);
  endfor
endfunction

function check_kind (file, kind, width, height, frames, fps)
  handles = {movexAttach(file), movexAttach(file, 1), movexAttach(file, 2)};
  for layout = 0:2
    h = handles{layout + 1};
    movex_expect (record_fields (h), [frames width height layout],
                  sprintf ("%s layout %d: num_frames, width, height, pixel_layout", kind, layout));
    movex_expect (abs (record_rate (h) - fps) < 1e-4, true, sprintf ("%s: frame rate %g", kind, record_rate (h)));
  endfor
  raw = [];
  if (strcmp (kind, "avi-raw"))
    raw = generator_frames (frames, width, height);
  endif

  last = frames - 1;
  ## Frames 2 and 3 are read ahead by each of the three handles in turn.
  for k = unique ([0 1 2 3 fix(frames / 2) last])
    planar = movexGrab (handles{1}, k);
    label = sprintf ("%s frame %d", kind, k);
    movex_expect (size (planar), [height width 3], [label " size"]);
    movex_expect (decode_frame_id (planar), k, [label " number"]);
    movex_expect (interleaved_as_planar (movexGrab (handles{2}, k), [1 2 3]), planar, [label " Rgb"]);
    movex_expect (interleaved_as_planar (movexGrab (handles{3}, k), [3 2 1]), planar, [label " Bgr"]);
    if (! isempty (raw))
      movex_expect (planar, double (raw(:, :, :, k + 1)), [label " bytes"]);
    endif
  endfor

  order = randi ([0 last], 1, 30);
  got = arrayfun (@(k) decode_frame_id (movexGrab (handles{1}, k)), order);
  movex_expect (got, order, sprintf ("%s: 30 reads in random order %s", kind, mat2str (order)));

  ## Just past the last frame: the graph completes on the end of the
  ## stream with no frame, so the result is empty, and reading goes on.
  past = movexGrab (handles{1}, frames);
  movex_expect (size (past), [0 0], [kind ": frame num_frames"]);
  movex_expect (decode_frame_id (movexGrab (handles{1}, 2)), 2, [kind ": frame 2 after num_frames"]);

  for layout = 0:2
    movexRelease (handles{layout + 1});
  endfor
  [live, com] = movexAttach ("--live-objects");
  movex_expect ([live com], [0 0], [kind ": media objects alive, COM initialisations after release"]);
endfunction

## num_frames, width, height and pixel_layout of a handle's record (the
## 64-bit layout of framegrabber/AviHeader.h).
function fields = record_fields (h)
  bytes = typecast (h, "uint8");
  fields = double ([typecast(bytes(0x88 + (1:8)), "int64"), typecast(bytes(0x9c + (1:4)), "int32"), ...
                    typecast(bytes(0xa0 + (1:4)), "int32"), typecast(bytes(0x70 + (1:4)), "int32")]);
endfunction

function rate = record_rate (h)
  bytes = typecast (h, "uint8");
  rate = typecast (bytes(0xb0 + (1:8)), "double");
endfunction

## An Rgb/Bgr result holds the interleaved bytes in linear order: pixel by
## pixel, rows top to bottom. CHANNELS gives the planes' order in a pixel.
function planar = interleaved_as_planar (frame, channels)
  [height, width, ~] = size (frame);
  planar = permute (reshape (frame(:), 3, width, height), [3 2 1]);
  planar(:, :, channels) = planar;
endfunction

## The generator's own frames (tools/movex_make_frames) as H x W x 3 x N.
function frames = generator_frames (count, width, height)
  tool = fullfile (fileparts (fileparts (which ("movexAttach"))), "tools", "movex_make_frames");
  [status, output] = system (sprintf ("'%s' %d %d %d > generator.rgb", tool, count, width, height));
  if (status != 0)
    error ("cannot run %s: %s", tool, output);
  endif
  fid = fopen ("generator.rgb", "r");
  bytes = fread (fid, Inf, "uint8=>uint8");
  fclose (fid);
  frames = permute (reshape (bytes, 3, width, height, count), [3 2 1 4]);
endfunction
