## [ours, source] = movex_colour_compare (file, frames, source_rgb): the
## first FRAMES graph-backed frames of FILE against ffmpeg's rgb24 decode of
## the same frames (as stored: no rotation), and, where SOURCE_RGB names
## the raw rgb24 frames FILE was made from, against them (else source is
## empty). Each result is a struct: mean and p99 of the absolute
## difference in levels (0-255), bias (mean signed difference, R G B).
## Also returns ffmpeg's own decode against the source frames.
function [ours, source, reference_source] = movex_colour_compare (file, frames, source_rgb)
  [status, output] = system (sprintf (["ffmpeg -v error -nostdin -y -noautorotate -i '%s' -frames:v %d " ...
                                       "-fps_mode passthrough -f rawvideo -pix_fmt rgb24 reference.rgb 2>&1"], file, frames));
  if (status != 0)
    error ("movex_colour_compare: ffmpeg cannot decode %s: %s", file, output);
  endif
  h = movexAttach (file);
  cleanup = onCleanup (@() movexRelease (h));
  got = [];
  for k = 0:frames - 1
    got = cat (4, got, movexGrab (h, k));
  endfor
  reference = read_rgb ("reference.rgb", size (got));
  ours = difference (got, reference);
  source = [];
  reference_source = [];
  if (nargin > 2)
    original = read_rgb (source_rgb, size (got));
    source = difference (got, original);
    reference_source = difference (reference, original);
  endif
endfunction

function frames = read_rgb (file, shape)
  fid = fopen (file, "r");
  bytes = fread (fid, Inf, "uint8=>double");
  fclose (fid);
  [height, width, ~, count] = size (zeros (shape));
  if (numel (bytes) < 3 * width * height * count)
    error ("movex_colour_compare: %s holds %d bytes, not %d frames of %dx%d", file, numel (bytes), count, width, height);
  endif
  frames = permute (reshape (bytes(1:3 * width * height * count), 3, width, height, count), [3 2 1 4]);
endfunction

function d = difference (a, b)
  signed = reshape (permute (a - b, [1 2 4 3]), [], 3);
  magnitude = abs (signed(:));
  d = struct ("mean", mean (magnitude), "p99", quantile (magnitude, 0.99), "bias", mean (signed));
endfunction
