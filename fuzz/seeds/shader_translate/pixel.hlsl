sampler2D zt_BaseTexture;
sampler2D second : register(s1);
row_major float3x3 m;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(zt_BaseTexture, uv) * col + tex2D(second, uv) * float4(mul(m, col.rgb), 1); }
