## RGB = movex_bayer_reference (SAMPLES): the demosaiced frame of the raw
## Bayer samples, sample (y, x) = SAMPLES(y+1, x+1), as an H x W x 3 double
## array of bytes. A deliberately plain reference: every neighbour, mean,
## edge test and byte conversion spelled out per pixel.
function rgb = movex_bayer_reference (samples)
  samples = double (samples);
  [height, width] = size (samples);
  if (width == 1600)
    pattern = "grbG";
  else
    pattern = "bGgr";
  endif
  ## Gains as stored in single precision; the scale maps 0..1023 to 0..255.
  gains = double (single ([1.0, 1.33, 3.05]));
  rgb = zeros (height, width, 3);
  S = @(y, x) samples(y + 1, x + 1);
  for y = 0:height - 1
    [yU, yD, yUU, yDD] = neighbours (y, height);
    for x = 0:width - 1
      [xL, xR, xLL, xRR] = neighbours (x, width);
      vertical = floor ((S (yU, x) + S (yD, x)) / 2);
      horizontal = floor ((S (y, xL) + S (y, xR)) / 2);
      site = pattern(2 * mod (y, 2) + mod (x, 2) + 1);
      switch (site)
        case {"r", "b"}
          diagonal = floor ((S (yU, xL) + S (yD, xL) + S (yU, xR) + S (yD, xR)) / 4);
          hdiff = abs (S (y, xLL) - S (y, xRR));
          vdiff = abs (S (yUU, x) - S (yDD, x));
          if (10 * hdiff > 11 * vdiff)
            green = vertical;
          elseif (10 * vdiff > 11 * hdiff)
            green = horizontal;
          else
            green = floor ((S (yU, x) + S (yD, x) + S (y, xL) + S (y, xR)) / 4);
          endif
          if (site == "r")
            values = [S(y, x), green, diagonal];
          else
            values = [diagonal, green, S(y, x)];
          endif
        case "G"
          values = [vertical, S(y, x), horizontal];
        case "g"
          values = [horizontal, S(y, x), vertical];
      endswitch
      p = double (single (values .* gains * 0.25));
      p(p > 255) = 255;
      rgb(y + 1, x + 1, :) = floor (p);
    endfor
  endfor
endfunction

## First neighbours mirror across the border, second neighbours become the
## sample itself; in a frame one sample wide or high the mirror is the
## sample itself too.
function [before, after, before2, after2] = neighbours (i, n)
  before = i - 1;
  if (i == 0)
    before = i + 1;
  endif
  after = i + 1;
  if (i == n - 1)
    after = i - 1;
  endif
  if (before >= n)
    before = i;
  endif
  if (after < 0)
    after = i;
  endif
  before2 = i - 2;
  if (i < 2)
    before2 = i;
  endif
  after2 = i + 2;
  if (i >= n - 2)
    after2 = i;
  endif
endfunction
