float4x4 zt_Matrices[5];
float4 tint : register(c20);
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float4 col : COLOR0, float2 uv : TEXCOORD0) { VS_OUT o; o.pos = mul(zt_Matrices[4], pos); o.col = col * tint; o.uv = uv; return o; }
