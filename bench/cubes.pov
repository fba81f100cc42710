// bench/cubes.scene for POV-Ray, to compare what one area-light shadow ray
// costs there and in the area-shadow pass: the same plane, three cubes,
// camera and 1 m light 4 m up, sampled 6 x 6 with jitter over a light that
// faces each point (POV-Ray makes a facing light a disc). Declare=AREA=0 renders it with a point light instead;
// the difference of the two renders' time and shadow rays is the area
// light's. bench/README.md gives the commands. The time-to-quality
// benchmark also declares N (the area light's N x N samples), ADAPTIVE (its
// adaptive depth, -1 for none), SHADOWLESS=1 (the light casts no shadow)
// and AMBIENT=0 (no ambient light: a pixel's colour over the shadowless
// one's is then its light factor).
#version 3.7;
#ifndef (AREA) #declare AREA = 1; #end
#ifndef (N) #declare N = 6; #end
#ifndef (ADAPTIVE) #declare ADAPTIVE = -1; #end
#ifndef (SHADOWLESS) #declare SHADOWLESS = 0; #end
#ifndef (AMBIENT) #declare AMBIENT = 1; #end

global_settings { assumed_gamma 1.0 ambient_light 0.25 }

camera {
  location <0, 6.5, -8>
  look_at <0, 0, 0>
  right x * 640 / 480
  angle 53.13
}

light_source {
  <0, 4, 0>, rgb 1
  #if (AREA)
  area_light <1, 0, 0>, <0, 0, 1>, N, N
  #if (ADAPTIVE >= 0) adaptive ADAPTIVE #end
  jitter
  circular
  orient
  #end
  #if (SHADOWLESS) shadowless #end
}

#declare Ground = texture { pigment { rgb 1 } finish { diffuse 1 ambient AMBIENT } }
#declare Cube = texture { pigment { rgb <0.8, 0.5, 0.3> } finish { diffuse 1 ambient AMBIENT } }

box { <-20, -0.001, -20>, <20, 0, 20> texture { Ground } }
box { <-0.5, -0.5, -0.5>, <0.5, 0.5, 0.5> translate <-1.8, 0.5, 0.5> texture { Cube } }
box { <-0.5, -0.5, -0.5>, <0.5, 0.5, 0.5> translate <0, 1.5, 0> texture { Cube } }
box { <-0.5, -0.5, -0.5>, <0.5, 0.5, 0.5> translate <1.8, 0.8, -0.5> texture { Cube } }
